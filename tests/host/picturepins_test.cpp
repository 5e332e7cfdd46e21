// Pictures pinned by digest: work on how a request allocates and copies
// must leave every picture byte for byte as it was, and a process serving
// request after request must not grow.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "film/filmmanager.h"
#include "film/wipetrack.h"
#include "host/susies.h"
#include "platform/localmem.h"
#include "platform/settings.h"
#include "platform/sysutils.h"
#include "support/boxfilm.h"
#include "support/films.h"
#include "support/testing.h"

namespace vesk {
namespace {

// FNV-1a over the header and the pixels handed to the host.
uint64_t Digest(const test::Picture& pic) {
  // 0xcbf29ce484222325 is the 64-bit FNV offset basis that starts every digest.
  uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&h](const uint8_t* p, size_t n) {
    // Each byte is XORed in first and then multiplied by the 64-bit FNV prime; this order is what
    // makes the hash FNV-1a rather than FNV-1.
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  };
  // The header's bytes are hashed as well as the pixels, so a change to the size, bit count or any
  // other header field moves the digest even when the pixels stay the same.
  add(reinterpret_cast<const uint8_t*>(&pic.header), sizeof pic.header);
  add(pic.bits.data(), pic.bits.size());
  return h;
}

// One expected picture: the film's name, which doubles as its file name without ".vpx", the frame
// choice, and the digest that request must give.
struct Pin {
  const char* film;
  int32_t frame;  // the Frame setting: 0 first, 1 middle, 2 last
  uint64_t digest;
};

class PinnedPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::MakeTempDir("pins");
#ifndef _WIN32
    SetEnv("VESK_CONFIG_FILE", dir_ + "settings.ini");
#endif
  }
  // Check writes other Frame values, so each test ends with the default middle choice put back.
  void TearDown() override { WriteSettingInt("Susie", "Frame", 1); }

  // Each pin's film at its frame; films are made once by `make`.
  template <typename Make>
  void Check(const std::vector<Pin>& pins, Make make) {
    // Films are made only when the name changes from the pin before. Pins of one film must
    // therefore stand together; a film named again after another is made again over the same path.
    std::string last;
    for (const Pin& pin : pins) {
      const std::string path = dir_ + pin.film + ".vpx";
      if (last != pin.film) {
        make(pin.film, path);
        last = pin.film;
      }
      // The setting is written before the request, which reads it to choose the frame to draw.
      WriteSettingInt("Susie", "Frame", pin.frame);
      const test::Picture pic = test::RequestPicture(path);
      ASSERT_EQ(pic.result, 0) << pin.film;
      // "0x" plus 16 hex digits plus the terminator is 19 bytes, well within 32.
      char text[32];
      std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(Digest(pic)));
      // On a mismatch the message prints a whole pin line with the digest actually drawn, ready to
      // paste into the table.
      EXPECT_EQ(Digest(pic), pin.digest) << "{\"" << pin.film << "\", " << pin.frame << ", " << text << "ull},";
    }
  }

  std::string dir_;
};

// A small film of the given transition kind over 6 frames between a base of
// two boxes and the other base of one, on a film colour or none (-1).
void WriteWipeFilm(const std::string& path, uint8_t kind, TColor colour) {
  // Three boxes and a transition track, each 6 frames long, on a 96 x 64 film; colour may be
  // clNone for a film with no colour.
  TFilmManager film;
  film.SetScreenSize({96, 64});
  film.SetColor(colour);
  // AddBox returns the track, so its start alpha can be set in the same statement; this box starts
  // at alpha 120.
  test::AddBox(film, 6, Rect(4, 4, 40, 30), 0x2060C0)->SetStartAlpha(120);
  test::AddBox(film, 6, Rect(30, 20, 50, 40), 0x10E040);
  TBoxFrameList* other = test::AddBox(film, 6, Rect(10, 10, 70, 40), 0xC03010);
  // This box belongs to the other base, which the transition track moves the picture towards or
  // away from. Its alpha is -90 at both ends.
  other->SetOppositeBase(true);
  other->SetStartAlpha(-90);
  other->SetEndAlpha(-90);
  // The transition lasts the same 6 frames as the boxes, and kind picks which transition is drawn.
  auto* w = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
  w->SetLength(6);
  w->SetWipeKind(kind);
  test::SaveFilm(film, path);
}

// The plain box film draws the same picture at every frame choice, so its three pins share one
// digest. The faded one differs at each.
TEST_F(PinnedPictures, BoxFilmsWithAndWithoutFade) {
  const std::vector<Pin> pins = {
      {"boxfilm", 0, 0x91c9698e1b1bf669ull},
      {"boxfilm", 1, 0x91c9698e1b1bf669ull},
      {"boxfilm", 2, 0x91c9698e1b1bf669ull},
      {"boxfilm_fade", 0, 0x731aacb9cd2881b1ull},
      {"boxfilm_fade", 1, 0x238b04979a5e0acfull},
      {"boxfilm_fade", 2, 0x0def5e90bfbc72e6ull},
  };
  // One maker writes both films; the name alone chooses whether the fade is included.
  Check(pins, [](const std::string& name, const std::string& path) {
    test::WriteFile(path, test::BoxFilmBytes(name == "boxfilm_fade"));
  });
}

// At frame 0, kinds 1 to 13 share one digest. Several kinds also share the pictures drawn at later
// frames.
TEST_F(PinnedPictures, EveryTransitionKindDrawn) {
  // Kinds 1 to 14 on the film's colour at every frame choice, and on none.
  const std::vector<Pin> pins = {
      {"wipe01", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe01", 1, 0xc1525c8b3a9061c4ull},
      {"wipe01", 2, 0x6ae8035b6622380cull},
      {"wipe02", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe02", 1, 0x062ad4b0030ca204ull},
      {"wipe02", 2, 0xcd0dadedbd32afacull},
      {"wipe03", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe03", 1, 0xba1c240eef425190ull},
      {"wipe03", 2, 0x842b75b7b70a3784ull},
      {"wipe04", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe04", 1, 0xfacee5ea6f85371cull},
      {"wipe04", 2, 0xfacee5ea6f85371cull},
      {"wipe05", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe05", 1, 0xfacee5ea6f85371cull},
      {"wipe05", 2, 0xfacee5ea6f85371cull},
      {"wipe06", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe06", 1, 0x7a64be19441900ecull},
      {"wipe06", 2, 0x7a64be19441900ecull},
      {"wipe07", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe07", 1, 0x7a64be19441900ecull},
      {"wipe07", 2, 0x7a64be19441900ecull},
      {"wipe08", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe08", 1, 0xfacee5ea6f85371cull},
      {"wipe08", 2, 0xfacee5ea6f85371cull},
      {"wipe09", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe09", 1, 0xfacee5ea6f85371cull},
      {"wipe09", 2, 0xfacee5ea6f85371cull},
      {"wipe10", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe10", 1, 0xfacee5ea6f85371cull},
      {"wipe10", 2, 0xfacee5ea6f85371cull},
      {"wipe11", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe11", 1, 0x9b502dd087b8cf6cull},
      {"wipe11", 2, 0x44992008d6bcfcb2ull},
      {"wipe12", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe12", 1, 0x484bfb881e82b8ecull},
      {"wipe12", 2, 0xd54c858584fb1b7cull},
      {"wipe13", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe13", 1, 0x271ed3b2d94080ecull},
      {"wipe13", 2, 0x271ed3b2d94080ecull},
      {"wipe14", 0, 0x484bfb881e82b8ecull},
      {"wipe14", 1, 0xf387e760cd8b781cull},
      {"wipe14", 2, 0x5a00283e5f0b3edcull},
      {"wipe01n", 1, 0xb81927b3f56d9424ull},
      {"wipe02n", 1, 0x5aa4b2e3ee4def4cull},
      {"wipe03n", 1, 0xf5f23c00f5e6905eull},
      {"wipe04n", 1, 0xfacee5ea6f85371cull},
      {"wipe05n", 1, 0xfacee5ea6f85371cull},
      {"wipe06n", 1, 0x271ed3b2d94080ecull},
      {"wipe07n", 1, 0x271ed3b2d94080ecull},
      {"wipe08n", 1, 0xfacee5ea6f85371cull},
      {"wipe09n", 1, 0xfacee5ea6f85371cull},
      {"wipe10n", 1, 0xfacee5ea6f85371cull},
      {"wipe11n", 1, 0x24a7a2ae5a1dd07dull},
      {"wipe12n", 1, 0x484bfb881e82b8ecull},
      {"wipe13n", 1, 0x271ed3b2d94080ecull},
      {"wipe14n", 1, 0xf387e760cd8b781cull},
  };
  Check(pins, [](const std::string& name, const std::string& path) {
    // The kind is read after "wipe": for "wipe07n", atoi("07n") is 7, stopping at the 'n'.
    const int kind = std::atoi(name.c_str() + 4);
    // A trailing 'n' makes the film with no colour (clNone); every other name gets 0x402010.
    WriteWipeFilm(path, static_cast<uint8_t>(kind), name.back() == 'n' ? clNone : 0x402010);
  });
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer freed blocks are held back rather than returned to the allocator, so
// resident size would grow no matter what the request does.
#define VESK_KEEPS_FREED_MEMORY 1  // the sanitizer's quarantine holds what is freed
#endif

// Each request's two host blocks are freed as a host would free them, and the process size after
// 1000 requests is compared with its size after 10.
TEST_F(PinnedPictures, AThousandRequestsDoNotGrowTheProcess) {
#ifdef VESK_KEEPS_FREED_MEMORY
  GTEST_SKIP() << "freed memory is held back by the sanitizer";
#endif
  // A 1024 x 768 film cross-fading at its middle frame: every surface a
  // request can make, at the largest size.
  TFilmManager film;
  // 1024 x 768 is the largest scene size, so this film makes every surface at its biggest.
  film.SetScreenSize({1024, 768});
  film.SetColor(0x302010);
  test::AddBox(film, 4, Rect(100, 100, 500, 300), 0x2060C0)->SetStartAlpha(100);
  // The second box is on the other base, so the wipe track has two bases to blend. Its kind is
  // left at its default.
  test::AddBox(film, 4, Rect(300, 200, 400, 400), 0x10E040)->SetOppositeBase(true);
  auto* w = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
  w->SetLength(4);
  const std::string path = dir_ + "repeat.vpx";
  test::SaveFilm(film, path);
  // Frame 1 is the middle choice: for this 4-frame film that is frame 4 / 2 = 2, where the
  // cross-fade is under way.
  WriteSettingInt("Susie", "Frame", 1);

  // Measuring only after 10 requests leaves out the one-time growth of the first requests, so only
  // growth per request is compared.
  size_t after10 = 0;
  for (int i = 1; i <= 1000; ++i) {
    void *info = nullptr, *bits = nullptr;
    ASSERT_EQ(SusieGetPicture(path.c_str(), 0, 0, &info, &bits, nullptr, 0), 0) << i;
    // Without these two calls every request would keep its blocks and the loop would grow by
    // design.
    LocalFreeBlock(info);
    LocalFreeBlock(bits);
    if (i == 10) after10 = test::ResidentBytes();
  }
  const size_t after1000 = test::ResidentBytes();
  ASSERT_GT(after10, 0u);
  // The allowance is 1 MiB over the last 990 requests. One 1024 x 768 24-bit picture alone is 1024
  // * 3 * 768 = 2359296 bytes, so keeping even one block per request would exceed it.
  EXPECT_LT(after1000, after10 + (size_t{1} << 20)) << after10 << " -> " << after1000;
}

#ifdef VESK_FILMWRITER
// The sample films of tests/data/films, written by the film writer.
TEST_F(PinnedPictures, SampleFilms) {
  // Pins run in this order because requests share one random generator: a film drawn earlier
  // changes what a later film drawing from the generator shows.
  const std::vector<Pin> pins = {
      {"boxes", 0, 0xeffb3cd8e2aa444cull},
      {"boxes", 1, 0xedb1ab895f3e67bcull},
      {"boxes", 2, 0xdceadd2ebf4f179cull},
      {"demo", 0, 0x7d22b9fb5547d744ull},
      {"demo", 1, 0x4fe69aaf8bb9daebull},
      {"demo", 2, 0xbf9de3eb164d889cull},
      {"eased", 0, 0x99237e850952246full},
      {"eased", 1, 0x7936c9066dc12041ull},
      {"eased", 2, 0x2454017c5811ba07ull},
      {"fade", 0, 0xd461a7ac77d29fe8ull},
      {"fade", 1, 0x15c6e795ee63c7e8ull},
      {"fade", 2, 0x0404b84b39e81de8ull},
      {"forward", 0, 0x88b090dac6798d27ull},
      {"forward", 1, 0x2ba7a73402fda027ull},
      {"forward", 2, 0x96a9e5fd921bf47full},
      {"labels", 0, 0x8e66349827478c2cull},
      {"labels", 1, 0x750ab85e255475cbull},
      {"labels", 2, 0x9eac717d933913dcull},
      {"pictures", 0, 0x21b9cfd36eac35e2ull},
      {"pictures", 1, 0x7adcc42c34171122ull},
      {"pictures", 2, 0x22b80102d405c2a2ull},
      {"tiles", 0, 0x4675334f90681627ull},
      {"tiles", 1, 0x4675334f90681627ull},
      {"tiles", 2, 0x4675334f90681627ull},
      {"wipe01-fade", 0, 0x7fd101f33b57aa7dull},
      {"wipe01-fade", 1, 0xc24ff487ea22b5edull},
      {"wipe01-fade", 2, 0x8f9d60b9554dfd6dull},
      {"wipe02-blindh", 0, 0x7fd101f33b57aa7dull},
      {"wipe02-blindh", 1, 0x5c77203d53d0656dull},
      {"wipe02-blindh", 2, 0x5c77203d53d0656dull},
      {"wipe03-blindv", 0, 0x7fd101f33b57aa7dull},
      {"wipe03-blindv", 1, 0xe0c71d3aa7cf4dc5ull},
      {"wipe03-blindv", 2, 0xe0c71d3aa7cf4dc5ull},
      {"wipe04-curtainh", 0, 0x7fd101f33b57aa7dull},
      {"wipe04-curtainh", 1, 0x000ffc340ab4105dull},
      {"wipe04-curtainh", 2, 0x479d03535f04b52dull},
      {"wipe05-curtainv", 0, 0x7fd101f33b57aa7dull},
      {"wipe05-curtainv", 1, 0xde06b5622d6e7369ull},
      {"wipe05-curtainv", 2, 0x1fe90f640a76606dull},
      {"wipe06-scrollh", 0, 0x7fd101f33b57aa7dull},
      {"wipe06-scrollh", 1, 0x1228377ec3355e3dull},
      {"wipe06-scrollh", 2, 0xf3c383490f4e0c2dull},
      {"wipe07-scrollv", 0, 0x7fd101f33b57aa7dull},
      {"wipe07-scrollv", 1, 0xccd1d21ef75b3949ull},
      {"wipe07-scrollv", 2, 0x759227aa96fa350dull},
      {"wipe08-grid", 0, 0x7fd101f33b57aa7dull},
      {"wipe08-grid", 1, 0x33603090c1af2e2dull},
      {"wipe08-grid", 2, 0x76c02d0f749f55a9ull},
      {"wipe09-gridh", 0, 0x7fd101f33b57aa7dull},
      {"wipe09-gridh", 1, 0xee78b6aa6cc08925ull},
      {"wipe09-gridh", 2, 0x479d03535f04b52dull},
      {"wipe10-gridv", 0, 0x7fd101f33b57aa7dull},
      {"wipe10-gridv", 1, 0x2fc7e9d8ba598f8dull},
      {"wipe10-gridv", 2, 0x18a388077682c50dull},
      {"wipe11-dither", 0, 0x7fd101f33b57aa7dull},
      {"wipe11-dither", 1, 0xf9fe501d30fd610cull},
      {"wipe11-dither", 2, 0x2135cade250fef56ull},
      {"wipe12-white", 0, 0x7fd101f33b57aa7dull},
      {"wipe12-white", 1, 0xca93a958afece66dull},
      {"wipe12-white", 2, 0x600bb91cf195af2dull},
      {"wipe13-black", 0, 0x7fd101f33b57aa7dull},
      {"wipe13-black", 1, 0xd9cac6cea65fed8dull},
      {"wipe13-black", 2, 0xa85018557808d0adull},
      {"wipe14-flash", 0, 0xca93a958afece66dull},
      {"wipe14-flash", 1, 0x4cbc3c55511cf36dull},
      {"wipe14-flash", 2, 0x0a33ca2af497a12dull},
      {"wipe15-mosaic", 0, 0x627288f0ad314d3dull},
      {"wipe15-mosaic", 1, 0xb211c4afdc0c27e6ull},
      {"wipe15-mosaic", 2, 0xc5297ee3f815ddc8ull},
      {"wipe16-sudareh", 0, 0x7fd101f33b57aa7dull},
      {"wipe16-sudareh", 1, 0x7e779b8d1dc4818dull},
      {"wipe16-sudareh", 2, 0x34be96e80ad3feadull},
      {"wipe17-sudarev", 0, 0x7fd101f33b57aa7dull},
      {"wipe17-sudarev", 1, 0xd07822f09f2f37edull},
      {"wipe17-sudarev", 2, 0x36d80bed6de4316dull},
      {"wipe18-spot", 0, 0x7fd101f33b57aa7dull},
      {"wipe18-spot", 1, 0x2025bc99495fcb58ull},
      {"wipe18-spot", 2, 0x9106ab5ec03b100aull},
      {"wipe19-maskfade", 0, 0x7fd101f33b57aa7dull},
      {"wipe19-maskfade", 1, 0x4b91aee97c1a6b1dull},
      {"wipe19-maskfade", 2, 0x34be96e80ad3feadull},
      {"wipe19-maskfade-pattern", 0, 0x7fd101f33b57aa7dull},
      {"wipe19-maskfade-pattern", 1, 0x4b91aee97c1a6b1dull},
      {"wipe19-maskfade-pattern", 2, 0x34be96e80ad3feadull},
      {"wipe20-maskwhite", 0, 0x7fd101f33b57aa7dull},
      {"wipe20-maskwhite", 1, 0xa5f03d41a5d59c2dull},
      {"wipe20-maskwhite", 2, 0x34be96e80ad3feadull},
      {"wipe20-maskwhite-pattern", 0, 0x7fd101f33b57aa7dull},
      {"wipe20-maskwhite-pattern", 1, 0xa5f03d41a5d59c2dull},
      {"wipe20-maskwhite-pattern", 2, 0x34be96e80ad3feadull},
      {"wipe21-maskblack", 0, 0x7fd101f33b57aa7dull},
      {"wipe21-maskblack", 1, 0x275d98413827c9adull},
      {"wipe21-maskblack", 2, 0x34be96e80ad3feadull},
      {"wipe21-maskblack-pattern", 0, 0x7fd101f33b57aa7dull},
      {"wipe21-maskblack-pattern", 1, 0x275d98413827c9adull},
      {"wipe21-maskblack-pattern", 2, 0x34be96e80ad3feadull},
      {"wipe22-small", 0, 0x00f04419c38d27b0ull},
      {"wipe22-small", 1, 0xb4b14c230e0e1ef7ull},
      {"wipe22-small", 2, 0x34be96e80ad3feadull},
      {"wipe23-big", 0, 0x7fd101f33b57aa7dull},
      {"wipe23-big", 1, 0x36d69c70dd91f183ull},
      {"wipe23-big", 2, 0x0276ecc53131a890ull},
      {"wipe24-ripple", 0, 0x7fd101f33b57aa7dull},
      {"wipe24-ripple", 1, 0x1cfad189e736ebb8ull},
      {"wipe24-ripple", 2, 0x26ce184aae753e9dull},
      {"wipe25-blurwhite", 0, 0x7fd101f33b57aa7dull},
      {"wipe25-blurwhite", 1, 0x0fda9a6d9d8acfbfull},
      {"wipe25-blurwhite", 2, 0x29e41c4e581fe8ebull},
      {"wipe26-blurblack", 0, 0x7fd101f33b57aa7dull},
      {"wipe26-blurblack", 1, 0xa5e22a6bf0ed26b1ull},
      {"wipe26-blurblack", 2, 0x29e41c4e581fe8ebull},
      {"wipe27-twisth", 0, 0x256cab19b72b7595ull},
      {"wipe27-twisth", 1, 0xce926f63bed6ddbdull},
      {"wipe27-twisth", 2, 0x34be96e80ad3feadull},
      {"wipe28-twistv", 0, 0xa129f6e56b1ac66dull},
      {"wipe28-twistv", 1, 0x8bbce702a7d9e76dull},
      {"wipe28-twistv", 2, 0xf68cf3a1e2f4c87cull},
      {"wipe29-crack", 0, 0x7fd101f33b57aa7dull},
      {"wipe29-crack", 1, 0xcf5dfc8cf25dc4f6ull},
      {"wipe29-crack", 2, 0x535e99cdc96e07c0ull},
      {"wipe30-zoomin", 0, 0x7fd101f33b57aa7dull},
      {"wipe30-zoomin", 1, 0xdd52931cf61f5691ull},
      {"wipe30-zoomin", 2, 0x6120f35722fe8ccaull},
      {"wipe31-clockhand", 0, 0xa6d1214544a8e66dull},
      {"wipe31-clockhand", 1, 0xaa1468d2804b3dc2ull},
      {"wipe31-clockhand", 2, 0x9ee561443db087e5ull},
      {"wipe32-rubberh", 0, 0x7fd101f33b57aa7dull},
      {"wipe32-rubberh", 1, 0x3fe256a91687c295ull},
      {"wipe32-rubberh", 2, 0x34be96e80ad3feadull},
      {"wipe33-rubberv", 0, 0x7fd101f33b57aa7dull},
      {"wipe33-rubberv", 1, 0x3fee4bea062c4c49ull},
      {"wipe33-rubberv", 2, 0xd57bd9daefa9e5edull},
      {"wipe34-fan", 0, 0xa6d1214544a8e66dull},
      {"wipe34-fan", 1, 0x519372f8865a7620ull},
      {"wipe34-fan", 2, 0xc79bd54935a75f1aull},
      {"wipe35-wfan", 0, 0xa6d1214544a8e66dull},
      {"wipe35-wfan", 1, 0x8ee0f508f578e374ull},
      {"wipe35-wfan", 2, 0x8046b9f23e7fe71dull},
      {"wipe36-circle", 0, 0x7fd101f33b57aa7dull},
      {"wipe36-circle", 1, 0x1a91b5d54da04c8aull},
      {"wipe36-circle", 2, 0x2079973efb24b82dull},
      {"wipe37-blockcoil", 0, 0xabf33c49e901337dull},
      {"wipe37-blockcoil", 1, 0x8c65f80bf04e7badull},
      {"wipe37-blockcoil", 2, 0x190750daa31b969dull},
      {"wipe38-blockrandom", 0, 0x831b6ba1059a46ddull},
      {"wipe38-blockrandom", 1, 0x0a593e083e93b5fdull},
      {"wipe38-blockrandom", 2, 0x966050e7941f510dull},
      {"sound", 0, 0x454dac05e0eaf95cull},
      {"sound", 1, 0xfba704e5fc481990ull},
      {"sound", 2, 0x4a83b60e3cb8b15cull},
      // The plug-in's one random generator runs on from request to request:
      // films that draw from it (fire noise) come after those it would move.
      {"fire", 0, 0xfc6c76dc060b9ca7ull},
      {"fire", 1, 0xc54d95eb5fe68907ull},
      {"fire", 2, 0xc436586ffeb9bebfull},
      // Its particles draw from the generator as well.
      {"bmppictures", 0, 0x73abc7107c9e0ae9ull},
      {"bmppictures", 1, 0x89c70cdf15a0a6d9ull},
      {"bmppictures", 2, 0xbf55aaafc0c261e0ull},
  };
  // Each sample film is its ".film" source in this folder, turned into a ".vpx" file by the film
  // writer.
  const std::string films = test::DataDir() + "/films/";
  Check(pins, [&](const std::string& name, const std::string& path) {
    // The writer, the source and the output are each quoted, so spaces in their paths survive the
    // shell.
    const std::string cmd = std::string("\"") + VESK_FILMWRITER + "\" \"" + films + name + ".film\" \"" + path + "\"";
    // A failing ASSERT in this lambda returns only from the lambda, so Check still goes on to
    // request the picture and reports its result as well.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
    // This overload of copy reports failure through ec instead of throwing.
    std::error_code ec;
    std::filesystem::copy(films + "media", dir_, std::filesystem::copy_options::overwrite_existing, ec);
  });
}
#endif

}  // namespace
}  // namespace vesk

#undef VESK_KEEPS_FREED_MEMORY  // not for the files after this one in a unity unit
