/*
 * Defines the shared scene and file-manager pointers, both starting as null.
 */
#include "film/globals.h"

namespace vesk {

TVeskBaseList* GlobalScene = nullptr;
TVrFileManager* GlobalFileManager = nullptr;

}  // namespace vesk
