// The three objects of the running picture request that items, tracks and
// the film reach without being handed them. Set at the request's start and
// cleared (before the objects are freed) at its end; empty between requests.
#pragma once

namespace vesk {

class TQuibCollection;
class TVeskBaseList;
class TVrFileManager;

extern TQuibCollection* GlobalQuibCache;
extern TVeskBaseList* GlobalScene;
extern TVrFileManager* GlobalFileManager;

}  // namespace vesk
