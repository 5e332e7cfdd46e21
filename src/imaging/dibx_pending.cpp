// Do-nothing bodies of the drawing-surface slots whose real bodies live in
// dibx_tile.cpp. Whoever adds a real
// body deletes its stub here in the same commit.
#include "imaging/dibx.h"

namespace vesk {

// ---- dibx_tile.cpp ----
void TCustomDIBX::TileDraw(const TRect&, int32_t, int32_t, TCustomDIBX*, const TRect&, bool, int32_t,
                           int32_t) {}
void TCustomDIBX::TileDrawAlpha(const TRect&, int32_t, int32_t, TCustomDIBX*, const TRect&, bool,
                                int32_t, int32_t, int32_t) {}
void TCustomDIBX::TileDrawAdd(const TRect&, int32_t, int32_t, TCustomDIBX*, const TRect&, bool,
                              int32_t, int32_t, int32_t) {}
void TCustomDIBX::TileDrawMask(const TRect&, int32_t, int32_t, TCustomDIBX*, const TRect&,
                               TCustomDIBX*, int32_t, int32_t) {}
void TCustomDIBX::TileDrawAlphaMask(const TRect&, int32_t, int32_t, TCustomDIBX*, const TRect&,
                                    TCustomDIBX*, int32_t, int32_t, int32_t) {}
void TCustomDIBX::TileDrawAddMask(const TRect&, int32_t, int32_t, TCustomDIBX*, const TRect&,
                                  TCustomDIBX*, int32_t, int32_t, int32_t) {}
void TCustomDIBX::TileStretchDraw(const TRect&, int32_t, int32_t, long double, long double,
                                  TCustomDIBX*, const TRect&, bool, bool, bool, int32_t, int32_t,
                                  int32_t) {}
void TCustomDIBX::TileStretchDrawMask(const TRect&, int32_t, int32_t, long double, long double,
                                      TCustomDIBX*, const TRect&, TCustomDIBX*, bool, bool, int32_t,
                                      int32_t, int32_t) {}
void TCustomDIBX::PatternFrameRect(const TRect&, int32_t, TCustomDIBX*, const TRect&, bool, int32_t,
                                   int32_t) {}
void TCustomDIBX::DrawPalette16(int32_t, int32_t, TCustomDIBX*, const TRect&, bool, bool, bool,
                                int32_t, std::span<const int32_t, 16>) {}
void TCustomDIBX::DrawPaletteAdd(int32_t, int32_t, TCustomDIBX*, const TRect&, int32_t, bool, bool,
                                 int32_t, std::span<const int32_t, 256>) {}
void TCustomDIBX::StretchDrawPaletteAdd(const TRect&, TCustomDIBX*, const TRect&, int32_t, bool,
                                        bool, int32_t, std::span<const int32_t, 256>) {}

}  // namespace vesk
