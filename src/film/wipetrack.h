// The transition track: a span of the timeline over which the scene
// changes from one base to the other through a screen transition.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "film/frms.h"

namespace vesk {

class TWipeFrameList : public TCustomFrameList {
 public:
  explicit TWipeFrameList(TFilmManager* film);

  uint8_t GetKind() const override { return fkWipe; }
  TFrameDescriptor GetDescriptor() const override { return MakeDescriptor(0, 0xE0000010u, 1, 4); }
  int32_t KeyFrameIndexAt(int32_t) const override { return 0; }
  // No display object: the film manager composes the bases itself.
  bool ApplyFrame(int32_t) override { return false; }
  void SaveToStream(TStream& stream, const std::string& folder) const override;
  void LoadFromStream(TStream& stream, const std::string& folder, int32_t version) override;

  // Every setter but SetOption restarts a running transition when the
  // value changes.
  uint8_t GetWipeKind() const override { return kind_; }
  void SetWipeKind(uint8_t v);
  // Authoring values: neither stored nor played.
  uint8_t GetOption(int32_t index) const;
  void SetOption(int32_t index, uint8_t v);
  int32_t GetParam1() const override { return param1_; }
  void SetParam1(int32_t v);
  int32_t GetParam2() const override { return param2_; }
  void SetParam2(int32_t v);
  std::string GetWipeName() const override { return name_; }
  void SetWipeName(const std::string& v);
  bool GetReverse() const override { return reverse_; }
  void SetReverse(bool v);
  uint8_t GetWipeFlag() const override { return flag_; }
  void SetWipeFlag(uint8_t v);

 private:
  template <class T>
  void Change(T& field, const T& value);

  uint8_t kind_ = 1;
  std::map<int32_t, uint8_t> options_;
  std::string name_;
  int32_t param1_ = 0, param2_ = 0;
  bool reverse_ = false;
  uint8_t flag_ = 0;
};

}  // namespace vesk
