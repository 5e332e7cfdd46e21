// The entries of a preview menu: one picture item per entry, the entry
// records, and the animation strip (or none) of each entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

class TVeskObject;
class TVeskPrevMenu;
class TVeskPrevImages;

// One entry, in the order the menu reads the fields.
struct TPrevMenuEntry {
  std::string Normal, Hovered, Disabled, DisabledHovered;  // pictures by state
  std::string HoverStrip, ClickStrip;
  std::string Checked, CheckedHovered;
  std::string CheckStrip;
  bool CheckLoop = false;
  std::string UncheckStrip;
  bool UncheckLoop = false;
  std::string HoveringStrip;
  int32_t StripLeft = 0, StripTop = 0;
  std::string Text;
  int32_t Number = 0;
  int32_t Group = 0;  // 0: no group
};

class TPrevMenuList {
 public:
  explicit TPrevMenuList(TVeskPrevMenu* menu) : menu_(menu) {}
  ~TPrevMenuList();
  TPrevMenuList(const TPrevMenuList&) = delete;
  TPrevMenuList& operator=(const TPrevMenuList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(pictures_.size()); }
  // Frees every entry picture and strip, and empties the arrays.
  void Clear();
  // Fills the entries from the menu file. No menu file format is read here:
  // a menu never has entries.
  void LoadFromFile(const std::string& name);

  TVeskObject* GetPicture(int32_t i) const;
  const TPrevMenuEntry& GetEntry(int32_t i) const { return entries_[static_cast<size_t>(i)]; }
  TVeskPrevImages* GetStrip(int32_t i) const;
  void SetStrip(int32_t i, TVeskPrevImages* strip);
  bool IsEntryPicture(const TVeskObject* o) const;

 private:
  TVeskPrevMenu* menu_;
  std::vector<TVeskObject*> pictures_;  // scene items, freed by Clear
  std::vector<int32_t> extraA_, extraB_;
  std::vector<TPrevMenuEntry> entries_;
  std::vector<TVeskPrevImages*> strips_;  // one per entry, or none
};

}  // namespace vesk
