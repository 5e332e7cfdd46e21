/*
 * Keeps a preview menu's entry pictures, records and strips, indexed by entry; the picture vector
 * sets the count, and the strip vector is grown to match it on the first SetStrip. Clear frees
 * every picture and strip, and the destructor calls it.
 */
#include "items/prevmenulist.h"

#include <algorithm>

#include "items/previmages.h"
#include "scene/veskobject.h"

namespace vesk {

TPrevMenuList::~TPrevMenuList() { Clear(); }

// The vectors are swapped out first, so Count and GetStrip already see an empty list while the
// items are freed.
void TPrevMenuList::Clear() {
  std::vector<TVeskObject*> pictures;
  pictures.swap(pictures_);
  std::vector<TVeskPrevImages*> strips;
  strips.swap(strips_);
  for (TVeskObject* p : pictures)
    if (p) p->DetachAndFree();
  for (TVeskPrevImages* s : strips)
    if (s) s->DetachAndFree();
  extraA_.clear();
  extraB_.clear();
  entries_.clear();
}

void TPrevMenuList::LoadFromFile(const std::string&) { (void)menu_; }

TVeskObject* TPrevMenuList::GetPicture(int32_t i) const {
  return i < 0 || i >= Count() ? nullptr : pictures_[static_cast<size_t>(i)];
}

TVeskPrevImages* TPrevMenuList::GetStrip(int32_t i) const {
  return i < 0 || i >= static_cast<int32_t>(strips_.size()) ? nullptr : strips_[static_cast<size_t>(i)];
}

void TPrevMenuList::SetStrip(int32_t i, TVeskPrevImages* strip) {
  if (i < 0 || i >= Count()) return;
  if (strips_.size() < pictures_.size()) strips_.resize(pictures_.size(), nullptr);
  strips_[static_cast<size_t>(i)] = strip;
}

bool TPrevMenuList::IsEntryPicture(const TVeskObject* o) const {
  return std::find(pictures_.begin(), pictures_.end(), o) != pictures_.end();
}

}  // namespace vesk
