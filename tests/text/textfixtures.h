// Shared by the text tests: the face names films use and small surfaces.
#pragma once

#include <memory>
#include <string>

#include "imaging/dibx.h"

namespace vesk::test {

inline const std::string kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";         // ＭＳ ゴシック
inline const std::string kMsPGothic = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック
inline const uint16_t kKan = 0x8ABF;                                                                 // 漢

inline std::unique_ptr<TDIBX> MakeSurface(int32_t w, int32_t h, int32_t bits, int32_t fill = 0) {
  auto s = std::make_unique<TDIBX>();
  s->SetSize(w, h, bits);
  s->Clear(fill);
  return s;
}

}  // namespace vesk::test
