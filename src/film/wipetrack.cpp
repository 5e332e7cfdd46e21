#include "film/wipetrack.h"

#include <memory>

#include "base/streamfields.h"
#include "film/filmmanager.h"
#include "platform/streams.h"

namespace vesk {

TWipeFrameList::TWipeFrameList(TFilmManager* film) : TCustomFrameList(film) {
  AddFrame(std::make_unique<TBoxFrame>(this));
  SetLength(1);
}

template <class T>
void TWipeFrameList::Change(T& field, const T& value) {
  if (field == value) return;
  field = value;
  if (GetFilm()) GetFilm()->ClearLastWipe();
}

void TWipeFrameList::SetWipeKind(uint8_t v) { Change(kind_, v); }
void TWipeFrameList::SetParam1(int32_t v) { Change(param1_, v); }
void TWipeFrameList::SetParam2(int32_t v) { Change(param2_, v); }
void TWipeFrameList::SetWipeName(const std::string& v) { Change(name_, v); }
void TWipeFrameList::SetReverse(bool v) { Change(reverse_, v); }
void TWipeFrameList::SetWipeFlag(uint8_t v) { Change(flag_, v); }

uint8_t TWipeFrameList::GetOption(int32_t index) const {
  const auto it = options_.find(index);
  return it == options_.end() ? 0 : it->second;
}

void TWipeFrameList::SetOption(int32_t index, uint8_t v) { options_[index] = v; }

void TWipeFrameList::SaveToStream(TStream& stream, const std::string& folder) const {
  TCustomFrameList::SaveToStream(stream, folder);
  WriteStreamByte(stream, kind_);
  // Names under the film's folder are stored relative to it. Only a name
  // that begins with the folder loses it: a folder text found further in
  // (a bare "\" folder matches any path) must not cut the name's head.
  std::string name = name_;
  if (!folder.empty() && name.compare(0, folder.size(), folder) == 0) name.erase(0, folder.size());
  WriteStreamString(stream, name);
  WriteStreamInteger(stream, param1_);
  WriteStreamInteger(stream, param2_);
  WriteStreamByte(stream, reverse_ ? 1 : 0);
  WriteStreamByte(stream, flag_);
}

void TWipeFrameList::LoadFromStream(TStream& stream, const std::string& folder, int32_t version) {
  TCustomFrameList::LoadFromStream(stream, folder, version);
  // Read straight into the fields: loading restarts nothing.
  kind_ = ReadStreamByte(stream);
  if (version >= 101) {
    std::string name = ReadStreamString(stream);
    // Absolute names (from the root or with a drive) stay; others are
    // joined to the film's folder.
    if (!name.empty() && name[0] != '\\' && !(name.size() >= 2 && name[1] == ':')) name = folder + name;
    name_ = name;
    param1_ = ReadStreamInteger(stream);
    param2_ = ReadStreamInteger(stream);
    reverse_ = ReadStreamByte(stream) != 0;
  }
  if (version >= 111) flag_ = ReadStreamByte(stream);
}

}  // namespace vesk
