/*
 * Loads and saves a bitmap surface by file extension, sending .tga to the TGA reader and writer,
 * .ico and .cur to the icon code, and every other name to the plain picture load and save; it also
 * holds the process-wide icon chooser that the icon loader consults.
 */
#include "imaging/surfacefiles.h"

#include <cstring>

#include "imaging/dibsfc.h"
#include "imaging/iconfile.h"
#include "imaging/tgafile.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace vesk {

namespace {

TIconChooser& Chooser() {
  // Built on first use and shared by SetIconChooser and GetIconChooser.
  static TIconChooser chooser;
  return chooser;
}

std::string LowerExt(const std::string& name) { return AnsiLowerCaseAscii(ExtractFileExt(name)); }

}  // namespace

void SetIconChooser(TIconChooser chooser) { Chooser() = std::move(chooser); }
const TIconChooser& GetIconChooser() { return Chooser(); }

std::vector<uint8_t> ReadRestOfStream(TStream& stream) {
  std::vector<uint8_t> data;
  // The buffer is sized from Remaining and then shrunk to what Read returned, so a short read
  // gives fewer bytes rather than a zero tail; no remaining bytes gives an empty vector.
  int64_t rest = stream.Remaining();
  if (rest > 0) {
    data.resize(static_cast<size_t>(rest));
    data.resize(stream.Read(data.data(), data.size()));
  }
  return data;
}

void TDIBSurface::LoadFromFile(const std::string& fileName) {
  int32_t transparent = 0;  // icons' transparent pixels turn black
  TSaveOption options;
  LoadFromFileEx(fileName, transparent, options, false);
}

void TDIBSurface::SaveToFile(const std::string& fileName) {
  SaveToFileEx(fileName, -1, TPoint{0, 0}, false, false, nullptr);
}

void TDIBSurface::LoadFromFileEx(const std::string& fileName, int32_t& transparent, TSaveOption& options,
                                 bool wantAlpha, bool askIcon) {
  Clear();
  std::string ext = LowerExt(fileName);
  if (ext == ".tga") {
    transparent = -1;
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    ReadTGA(*this, stream, transparent, options, wantAlpha);
    return;
  }
  if (ext == ".ico" || ext == ".cur") {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    SelectIconImage(*this, stream, IsCursorExtension(ext), options, wantAlpha, transparent, askIcon);
    return;
  }
  // Plain pictures carry no colour key.
  transparent = -1;
  options.BmpAlpha = 0;
  TDIB::LoadFromFile(fileName);
  // The alpha byte must be copied into the mask before SetBitCount(24) drops it; BmpAlpha records
  // that the file carried alpha.
  if (wantAlpha && GetStoredBitCount() == 32) {
    options.BmpAlpha = 1;
    CreateMask();
    for (int32_t y = 0; y < GetHeight(); ++y) {
      const uint8_t* s = GetScanLineReadOnly(y);
      uint8_t* m = Mask->GetScanLine(y);
      for (int32_t x = 0; x < GetWidth(); ++x) m[x] = s[4 * x + 3];
    }
    SetBitCount(24);
  }
}

void TDIBSurface::SaveToFileEx(const std::string& fileName, int32_t transparent, TPoint hotSpot,
                               bool iconAlpha, bool tgaRle, TDIBSurface* mask) {
  std::string ext = LowerExt(fileName);
  if (ext == ".tga") {
    TFileStream stream(fileName, fmCreate);
    WriteTGA(*this, stream, transparent, tgaRle, mask);
    return;
  }
  if (ext == ".ico" || ext == ".cur") {
    TFileStream stream(fileName, fmCreate);
    WriteIcon(*this, stream, IsCursorExtension(ext), hotSpot, iconAlpha, mask, transparent);
    return;
  }
  if (!mask) {
    TDIB::SaveToFile(fileName);
    return;
  }
  // The mask goes out as the fourth byte of a 32-bit picture (8-8-8, the
  // only format a 32-bit image takes).
  TDIBSurface temp;
  int32_t w = GetWidth(), h = GetHeight();
  temp.SetSize(w, h, 32);
  temp.BitBlt(0, 0, w, h, *this, 0, 0);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = temp.GetScanLine(y);
    const uint8_t* m = y < mask->GetHeight() ? mask->GetScanLineReadOnly(y) : nullptr;
    // Pixels the mask does not reach are written fully opaque, 255.
    for (int32_t x = 0; x < w; ++x) d[4 * x + 3] = m && x < mask->GetWidth() ? m[x] : 255;
  }
  // Saved through the TDIB base, so the copy goes out as a plain 32-bit picture.
  static_cast<TDIB&>(temp).SaveToFile(fileName);
}

}  // namespace vesk
