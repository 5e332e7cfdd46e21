/*
 * Builds and saves films for tests, and asks the plug-in's picture entry for a decoded picture,
 * copying the host's header and pixel blocks into a Picture before freeing them. SaveFilm links
 * the tracks, so it comes after every AddBox call. RgbAt and ColorAt read the 24-bit bottom-up
 * rows.
 */
#include "support/films.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "film/filmmanager.h"
#include "film/frms.h"
#include "host/susies.h"
#include "platform/localmem.h"
#include "platform/streams.h"

namespace vesk::test {

TBoxFrameList* AddBox(TFilmManager& film, int32_t length, const TRect& r, TColor colour) {
  auto* t = static_cast<TBoxFrameList*>(film.AddTrack(std::make_unique<TBoxFrameList>(&film)));
  t->SetLength(length);
  t->SetStartPos({r.Left, r.Top});
  t->SetEndPos({r.Left, r.Top});
  t->SetStartWidth(r.Width());
  t->SetEndWidth(r.Width());
  t->SetStartHeight(r.Height());
  t->SetEndHeight(r.Height());
  t->SetStartColor(colour);
  t->SetEndColor(colour);
  return t;
}

void SaveFilm(TFilmManager& film, const std::string& path) {
  film.LinkTracks();
  TMemoryStream s;
  film.SaveToStream(s, path);
  s.SaveToFile(path);
}

namespace {
const uint8_t* PixelBytes(const Picture& pic, int32_t x, int32_t y) {
  // Rows are padded to four bytes: a width of 5 gives 15 bytes, rounded up to 16.
  size_t stride = (static_cast<size_t>(pic.header.biWidth) * 3 + 3) & ~size_t{3};
  // Rows are stored bottom-up, so top-counted row y sits at stored row biHeight - 1 - y.
  return pic.bits.data() + stride * static_cast<size_t>(pic.header.biHeight - 1 - y) + size_t(x) * 3;
}
}  // namespace

uint32_t Picture::RgbAt(int32_t x, int32_t y) const {
  const uint8_t* p = PixelBytes(*this, x, y);
  // Bytes lie blue, green, red in memory, so p[2] is red.
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

uint32_t Picture::ColorAt(int32_t x, int32_t y) const {
  const uint8_t* p = PixelBytes(*this, x, y);
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

Picture RequestPicture(const std::string& path) {
  Picture pic;
  void *info = nullptr, *bits = nullptr;
  pic.result = SusieGetPicture(path.c_str(), 0, 0, &info, &bits, nullptr, 0);
  if (pic.result == 0) {
    // Header and pixels are copied out before the blocks are unlocked and freed, so the Picture
    // owns its data.
    std::memcpy(&pic.header, LocalLockBlock(info), sizeof pic.header);
    LocalUnlockBlock(info);
    pic.bits.resize(LocalBlockSize(bits));
    std::memcpy(pic.bits.data(), LocalLockBlock(bits), pic.bits.size());
    LocalUnlockBlock(bits);
    LocalFreeBlock(info);
    LocalFreeBlock(bits);
  } else {
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(bits, nullptr);
  }
  return pic;
}

}  // namespace vesk::test
