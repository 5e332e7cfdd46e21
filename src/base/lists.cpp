/*
 * Splits separator text while stepping over double-byte characters, gives the string array checked
 * access and an int32-counted stream form, keeps the dirty-rectangle list merged, and scales
 * colours channel by channel. Every edit of TClipList sets changed_.
 */
#include "base/lists.h"

#include "base/streamfields.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace vesk {

std::string TTabStrings::GetField(int32_t index) const {
  if (index < 0 || index >= Count()) return std::string();
  return Get(index);
}

void TTabStrings::SplitText(const std::string& text) {
  Clear();
  const size_t n = text.size();
  size_t start = 0;
  size_t i = 0;
  while (i < n) {
    if (text[i] == Separator) {
      Add(text.substr(start, i - start));
      // start moves past the separator; a separator at the very end leaves start == n, so no empty
      // last field follows.
      start = ++i;
    } else if (IsSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < n) {
      i += 2;
    } else {
      ++i;
    }
  }
  if (start < n) Add(text.substr(start));
}

const std::string& TArrayString::Get(int32_t index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)];
}

void TArrayString::SaveToStream(TStream& stream) const {
  WriteStreamInteger(stream, Count());
  for (const std::string& s : items_) WriteStreamString(stream, s);
}

void TArrayString::LoadFromStream(TStream& stream) {
  Clear();
  int32_t count = ReadStreamInteger(stream);
  CheckFieldCount(stream, count, 4);  // every string takes at least its length
  // The count has already been checked against the bytes left; strings are read into a local
  // vector, so when a read throws, items_ stays empty from Clear.
  std::vector<std::string> items(static_cast<size_t>(count));
  for (std::string& s : items) ReadStreamString(stream, s);
  items_ = std::move(items);
}

const TRect& TClipList::GetRect(int32_t index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return rects_[static_cast<size_t>(index)];
}

void TClipList::Clear() {
  rects_.clear();
  changed_ = true;
}

void TClipList::DeleteRect(int32_t index) {
  // Called only for its index check.
  GetRect(index);
  rects_.erase(rects_.begin() + index);
  changed_ = true;
}

void TClipList::AddRect(const TRect& rect) {
  TRect r = rect;
  if (IsRectEmpty(r)) return;
  // Each merge removes one rectangle, so the loop ends; widen in 64 bits so
  // rectangles near the int32 limits do not wrap.
  for (;;) {
    bool merged = false;
    for (size_t i = 0; i < rects_.size(); ++i) {
      const TRect q = rects_[i];
      bool near = int64_t{r.Left} <= int64_t{q.Right} + MergeDistance &&
                  int64_t{r.Top} <= int64_t{q.Bottom} + MergeDistance &&
                  int64_t{r.Right} >= int64_t{q.Left} - MergeDistance &&
                  int64_t{r.Bottom} >= int64_t{q.Top} - MergeDistance;
      if (!near) continue;
      // r already lies inside this near rectangle, so the list stays as it is.
      if (q.Left <= r.Left && q.Top <= r.Top && q.Right >= r.Right && q.Bottom >= r.Bottom) return;
      // The scan restarts after each merge because the grown r may now reach rectangles passed
      // earlier. Example: r = (0,0,10,10) and q = (25,0,30,10) are near (0 <= 30 + 20, 10 >= 25 -
      // 20) and merge into (0,0,30,10).
      UnionRect(r, r, q);
      DeleteRect(static_cast<int32_t>(i));
      merged = true;
      break;
    }
    if (!merged) break;
  }
  rects_.push_back(r);
  changed_ = true;
}

TColor ScaleColor(TColor colour, int32_t factor) {
  uint32_t c = static_cast<uint32_t>(colour);
  uint32_t f = static_cast<uint32_t>(factor);
  // Example: a channel of 200 with factor 128 gives 200 * 128 >> 8 = 100; factor 512 gives 400,
  // and its low byte 144 is kept.
  uint32_t r = ((c & 0xFF) * f >> 8) & 0xFF;
  uint32_t g = (((c >> 8) & 0xFF) * f >> 8) & 0xFF;
  uint32_t b = (((c >> 16) & 0xFF) * f >> 8) & 0xFF;
  return static_cast<TColor>(r | g << 8 | b << 16);
}

}  // namespace vesk
