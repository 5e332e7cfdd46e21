// Movable local memory: the blocks a picture request hands to the host.
// Under Windows these are LocalAlloc(LMEM_MOVEABLE) handles; natively a
// block with the same lock/unlock/size/free contract.
#pragma once

#include <cstddef>

namespace vesk {

using LocalHandle = void*;

LocalHandle LocalAllocMovable(size_t size);  // nullptr on failure
void* LocalLockBlock(LocalHandle h);         // nullptr on failure
void LocalUnlockBlock(LocalHandle h);
size_t LocalBlockSize(LocalHandle h);
void LocalFreeBlock(LocalHandle h);

// Tests: the n-th allocation from now (1 = the next) fails; 0 disarms.
void FailLocalAllocAfter(int n);

}  // namespace vesk
