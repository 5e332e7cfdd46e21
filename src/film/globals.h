// The three objects of the running picture request that items, tracks and
// the film reach without being handed them. Set at the request's start and
// cleared (before the objects are freed) at its end; empty between requests.
#pragma once

// The animation-file cache's reference lives with the cache, for the items.
#include "items/quibcollection.h"

namespace vesk {

class TVeskBaseList;
class TVrFileManager;

extern TVeskBaseList* GlobalScene;
extern TVrFileManager* GlobalFileManager;

}  // namespace vesk
