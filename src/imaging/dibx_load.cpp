// Loading and saving drawing surfaces: BMP through TDIB, PNG and layered
// images through the decoders; the picture is copied in with the surface
// keeping its own pixel format.
#include <cctype>
#include <cstring>
#include <memory>

#include "imaging/decoders.h"
#include "imaging/dib.h"
#include "imaging/dibx.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace vesk {

namespace {

// ExtractFileExt: from the last dot after the last path delimiter.
bool HasBmpExtension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  size_t sep = name.find_last_of("\\/:");
  if (dot == std::string::npos || (sep != std::string::npos && sep > dot)) return false;
  std::string ext = name.substr(dot);
  if (ext.size() != 4) return false;
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".bmp";
}

// Seeks to position and compares the next strlen(magic) bytes. A magic longer than 8 bytes, a
// failed seek or a short read all give false.
bool StreamHasMagic(int64_t position, const char* magic, TStream& stream) {
  size_t n = std::strlen(magic);
  char buf[8] = {};
  if (n > sizeof buf) return false;
  if (stream.Seek(position, TSeekOrigin::Begin) != position) return false;
  if (stream.Read(buf, n) != n) return false;
  return std::memcmp(buf, magic, n) == 0;
}

// An empty picture changes nothing. Otherwise the surface takes the picture's size but keeps its
// own bit depth, and the picture is blitted in through the surface DC. ReleaseDC runs even when no
// DC was obtained.
void CopyPicture(TCustomDIBX& surface, TDIB& picture) {
  if (picture.GetEmpty()) return;
  surface.SetSize(picture.GetWidth(), picture.GetHeight(), surface.GetBitCount());
  TDIBXDC dc = surface.GetDC();
  if (dc) dc->BitBlt(0, 0, surface.GetWidth(), surface.GetHeight(), picture, 0, 0);
  surface.ReleaseDC();
}

TPictureDecoder& LayeredImageDecoder() {
  // The registered reader lives in this function-local static; it stays null until
  // RegisterLayeredImageDecoder is called.
  static TPictureDecoder decoder = nullptr;
  return decoder;
}

}  // namespace

void RegisterLayeredImageDecoder(TPictureDecoder decoder) { LayeredImageDecoder() = decoder; }

std::unique_ptr<TDIB> DecodeLayeredImage(TStream& stream) {
  TPictureDecoder decoder = LayeredImageDecoder();
  if (!decoder) throw Exception("Layered image reader not available");
  return decoder(stream);
}

void TCustomDIBX::LoadFromFile(const std::string& FileName) {
  // A missing file is ignored. A name without a .bmp extension leaves the picture empty, so
  // CopyPicture does nothing.
  if (!FileExists(FileName)) return;
  TDIB picture;
  if (HasBmpExtension(FileName)) picture.LoadFromFile(FileName);
  CopyPicture(*this, picture);
}

std::unique_ptr<TDIB> DecodeBitmapPicture(TStream& stream) {
  if (StreamHasMagic(0, "BM", stream)) {
    auto picture = std::make_unique<TDIB>();
    stream.SetPosition(0);
    picture->LoadFromStream(stream);
    return picture;
  }
  // The PNG signature's letters start at byte 1.
  if (StreamHasMagic(1, "PNG", stream)) {
    stream.SetPosition(0);
    return DecodePngPicture(stream);
  }
  return nullptr;
}

void TCustomDIBX::LoadFromStream(TStream* Stream) {
  if (!Stream) return;
  if (std::unique_ptr<TDIB> picture = DecodeBitmapPicture(*Stream)) {
    CopyPicture(*this, *picture);
  } else if (StreamHasMagic(0, "Quib", *Stream)) {
    Stream->SetPosition(0);
    std::unique_ptr<TDIB> picture = DecodeLayeredImage(*Stream);
    if (picture) CopyPicture(*this, *picture);
  }
}

void TCustomDIBX::SaveToFile(const std::string& FileName) {
  // Only .bmp names are written, always as a 24-bit bitmap copied through this surface's DC.
  if (!HasBmpExtension(FileName)) return;
  TDIB bitmap;
  bitmap.SetSize(GetWidth(), GetHeight(), 24);
  TDIBXDC dc = GetDC();
  if (dc && !bitmap.GetEmpty()) bitmap.BitBlt(0, 0, GetWidth(), GetHeight(), *dc, 0, 0);
  ReleaseDC();
  bitmap.SaveToFile(FileName);
}

}  // namespace vesk
