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
  uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&h](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  };
  add(reinterpret_cast<const uint8_t*>(&pic.header), sizeof pic.header);
  add(pic.bits.data(), pic.bits.size());
  return h;
}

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
  void TearDown() override { WriteSettingInt("Susie", "Frame", 1); }

  // Each pin's film at its frame; films are made once by `make`.
  template <typename Make>
  void Check(const std::vector<Pin>& pins, Make make) {
    std::string last;
    for (const Pin& pin : pins) {
      const std::string path = dir_ + pin.film + ".vpx";
      if (last != pin.film) {
        make(pin.film, path);
        last = pin.film;
      }
      WriteSettingInt("Susie", "Frame", pin.frame);
      const test::Picture pic = test::RequestPicture(path);
      ASSERT_EQ(pic.result, 0) << pin.film;
      char text[32];
      std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(Digest(pic)));
      EXPECT_EQ(Digest(pic), pin.digest) << "{\"" << pin.film << "\", " << pin.frame << ", " << text << "ull},";
    }
  }

  std::string dir_;
};

// A small film of the given transition kind over 6 frames between a base of
// two boxes and the other base of one, on a film colour or none (-1).
void WriteWipeFilm(const std::string& path, uint8_t kind, TColor colour) {
  TFilmManager film;
  film.SetScreenSize({96, 64});
  film.SetColor(colour);
  test::AddBox(film, 6, Rect(4, 4, 40, 30), 0x2060C0)->SetStartAlpha(120);
  test::AddBox(film, 6, Rect(30, 20, 50, 40), 0x10E040);
  TBoxFrameList* other = test::AddBox(film, 6, Rect(10, 10, 70, 40), 0xC03010);
  other->SetOppositeBase(true);
  other->SetStartAlpha(-90);
  other->SetEndAlpha(-90);
  auto* w = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
  w->SetLength(6);
  w->SetWipeKind(kind);
  test::SaveFilm(film, path);
}

TEST_F(PinnedPictures, BoxFilmsWithAndWithoutFade) {
  const std::vector<Pin> pins = {
      {"boxfilm", 0, 0x91c9698e1b1bf669ull},
      {"boxfilm", 1, 0x91c9698e1b1bf669ull},
      {"boxfilm", 2, 0x91c9698e1b1bf669ull},
      {"boxfilm_fade", 0, 0x731aacb9cd2881b1ull},
      {"boxfilm_fade", 1, 0x238b04979a5e0acfull},
      {"boxfilm_fade", 2, 0x0def5e90bfbc72e6ull},
  };
  Check(pins, [](const std::string& name, const std::string& path) {
    test::WriteFile(path, test::BoxFilmBytes(name == "boxfilm_fade"));
  });
}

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
      {"wipe14", 0, 0x8f3f5d2ef4b44660ull},
      {"wipe14", 1, 0xdda2148aa37f18c4ull},
      {"wipe14", 2, 0x07706b7eb6ab74acull},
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
      {"wipe14n", 1, 0x8dcdf7425f4ed2fcull},
  };
  Check(pins, [](const std::string& name, const std::string& path) {
    const int kind = std::atoi(name.c_str() + 4);
    WriteWipeFilm(path, static_cast<uint8_t>(kind), name.back() == 'n' ? clNone : 0x402010);
  });
}

#if defined(__SANITIZE_ADDRESS__)
#define VESK_KEEPS_FREED_MEMORY 1  // the sanitizer's quarantine holds what is freed
#endif

TEST_F(PinnedPictures, AThousandRequestsDoNotGrowTheProcess) {
#ifdef VESK_KEEPS_FREED_MEMORY
  GTEST_SKIP() << "freed memory is held back by the sanitizer";
#endif
  // A 1024 x 768 film cross-fading at its middle frame: every surface a
  // request can make, at the largest size.
  TFilmManager film;
  film.SetScreenSize({1024, 768});
  film.SetColor(0x302010);
  test::AddBox(film, 4, Rect(100, 100, 500, 300), 0x2060C0)->SetStartAlpha(100);
  test::AddBox(film, 4, Rect(300, 200, 400, 400), 0x10E040)->SetOppositeBase(true);
  auto* w = static_cast<TWipeFrameList*>(film.AddTrack(std::make_unique<TWipeFrameList>(&film)));
  w->SetLength(4);
  const std::string path = dir_ + "repeat.vpx";
  test::SaveFilm(film, path);
  WriteSettingInt("Susie", "Frame", 1);

  size_t after10 = 0;
  for (int i = 1; i <= 1000; ++i) {
    void *info = nullptr, *bits = nullptr;
    ASSERT_EQ(SusieGetPicture(path.c_str(), 0, 0, &info, &bits, nullptr, 0), 0) << i;
    LocalFreeBlock(info);
    LocalFreeBlock(bits);
    if (i == 10) after10 = test::ResidentBytes();
  }
  const size_t after1000 = test::ResidentBytes();
  ASSERT_GT(after10, 0u);
  EXPECT_LT(after1000, after10 + (size_t{1} << 20)) << after10 << " -> " << after1000;
}

#ifdef VESK_FILMWRITER
// The sample films of tests/data/films, written by the film writer.
TEST_F(PinnedPictures, SampleFilms) {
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
      {"pictures", 0, 0x21b9cfd36eac35e2ull},
      {"pictures", 1, 0x7adcc42c34171122ull},
      {"pictures", 2, 0x22b80102d405c2a2ull},
      {"tiles", 0, 0x4675334f90681627ull},
      {"tiles", 1, 0x4675334f90681627ull},
      {"tiles", 2, 0x4675334f90681627ull},
  };
  const std::string films = test::DataDir() + "/films/";
  Check(pins, [&](const std::string& name, const std::string& path) {
    const std::string cmd = std::string("\"") + VESK_FILMWRITER + "\" \"" + films + name + ".film\" \"" + path + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
    std::error_code ec;
    std::filesystem::copy(films + "media", dir_, std::filesystem::copy_options::overwrite_existing, ec);
  });
}
#endif

}  // namespace
}  // namespace vesk
