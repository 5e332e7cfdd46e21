#include "film/globals.h"

namespace vesk {

TQuibCollection* GlobalQuibCache = nullptr;
TVeskBaseList* GlobalScene = nullptr;
TVrFileManager* GlobalFileManager = nullptr;

}  // namespace vesk
