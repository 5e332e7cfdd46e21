// The six exports as a viewer reaches them: through the built plug-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "film/filmmanager.h"
#include "film/imagetrack.h"
#include "platform/fpu.h"
#include "platform/localmem.h"
#include "platform/osfile.h"
#include "platform/settings.h"
#include "platform/sysutils.h"
#include "support/films.h"
#include "support/quibwriter.h"
#include "support/testing.h"

#ifdef _WIN32
// Windows viewers call exports with __stdcall; elsewhere the macro is empty.
#define HOST_CALL __stdcall
#else
#define HOST_CALL
#endif

namespace vesk {
namespace {

using GetPluginInfoFn = int(HOST_CALL*)(int, char*, int);
using IsSupportedFn = int(HOST_CALL*)(const char*, uintptr_t);
using GetPictureFn = int(HOST_CALL*)(const char*, intptr_t, unsigned, void**, void**, void*, intptr_t);
using ConfigurationDlgFn = int(HOST_CALL*)(void*, int);

class Exports : public ::testing::Test {
 protected:
  // The plug-in is loaded once for the suite, and all tests share it through the static lib_.
  static void SetUpTestSuite() {
    lib_ = OsLoadLibrary(test::PluginPath());
    ASSERT_NE(lib_, nullptr) << test::PluginPath();
  }
  // Looks up an export and casts it to F; a missing symbol records a failure.
  template <typename F>
  F Get(const char* name) {
    void* p = OsGetSymbol(lib_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }
  static std::string LogPath() {
#ifdef _WIN32
    return "c:\\quib.log";
#else
    // Natively the log goes to a fresh temporary directory on each call.
    return test::MakeTempDir("exports-log") + "quib.log";
#endif
  }
  void SetUp() override {
    log_ = LogPath();
#ifndef _WIN32
    // Dropping the 8 characters of "quib.log" leaves the directory the plug-in is told to log
    // into.
    SetEnv("VESK_LOG_DIR", log_.substr(0, log_.size() - 8));
#endif
    // The old log is removed so that Log() returns only this test's trace.
    std::remove(log_.c_str());
  }
  std::string Log() { return test::ReadFile(log_); }

  static inline void* lib_ = nullptr;
  std::string log_;
};

TEST_F(Exports, AllSixAreExportedUndecorated) {
  for (const char* name :
       {"GetPluginInfo", "IsSupported", "GetPictureInfo", "GetPicture", "GetPreview", "ConfigurationDlg"})
    EXPECT_NE(OsGetSymbol(lib_, name), nullptr) << name;
}

TEST_F(Exports, GetPluginInfoCopiesTheTableCutToTheBuffer) {
  auto info = Get<GetPluginInfoFn>("GetPluginInfo");
  struct Case {
    int infono;
    int buflen;
    const char* text;
    int result;
  } cases[] = {
      {0, 64, "00IN", 4},        {2, 64, "*.VPX", 5},       {3, 64, "VeskPadoro (*.VPX)", 18},
      {4, 64, "*.VMX", 5},       {5, 64, "VeskMotion (*.VMX)", 18},
      {3, 5, "Vesk", 4},         {0, 1, "", 0},
  };
  for (const Case& c : cases) {
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(info(c.infono, buf, c.buflen), c.result) << c.infono << "/" << c.buflen;
    EXPECT_STREQ(buf, c.text);
  }
  char about[256] = {};
  EXPECT_GT(info(1, about, sizeof about), 0);
  EXPECT_EQ(std::string(about).rfind("VeskPadoro Format for Susie", 0), 0u);

  // An unknown infono writes nothing and returns 0.
  for (int infono : {6, -1, 100}) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(info(infono, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf, 8), "xxxxxxxx");
  }
  char buf[4] = {'x', 'x', 'x', 'x'};
  // buflen 0 writes not even a terminator.
  EXPECT_EQ(info(0, buf, 0), 0);
  EXPECT_EQ(std::string(buf, 4), "xxxx");
}

TEST_F(Exports, GetPluginInfoTraces) {
  char buf[16];
  Get<GetPluginInfoFn>("GetPluginInfo")(3, buf, 5);
  // Each trace line ends in \r\n.
  EXPECT_EQ(Log(), "GetPluginInfo\r\ninfono=3,buflen=5\r\nGetPluginInfo:3\r\nGetPluginInfo:End=4\r\n");
}

TEST_F(Exports, IsSupportedByNameAndBytes) {
  auto supported = Get<IsSupportedFn>("IsSupported");
  std::string dir = test::MakeTempDir("exports-supported");
  struct Case {
    const char* name;  // nullptr: no name given
    std::string bytes;
    int result;
  } cases[] = {
      {"x.VPX", "whatever bytes here", -1},
      {"x.vpx", "", -1},
      {"x.vmx", "VeskMotion100", -1},
      {"x.VMX", "VeskPadoro100", -1},
      {"x.vmx", "VeskMotioN100", 0},
      {"x.vmx", "short", 0},
      {"x.bmp", "VeskPadoro100", 0},
      {"noext", "VeskPadoro107", -1},
      {"noext", "BM..........", 0},
      {nullptr, "VeskMotion101", -1},
      {nullptr, "", 0},
  };
  // The cases show the rules: .vpx is accepted whatever the bytes, .vmx needs a case-exact magic,
  // another extension is refused even with a magic, and no extension is judged by the bytes alone.
  for (const Case& c : cases) {
    std::string label = std::string(c.name ? c.name : "(null)") + " [" + c.bytes + "]";
    // Through memory: the first 2 KiB, zero-padded.
    std::string head = c.bytes;
    // Padding to 2048 zero bytes stands for the head a viewer passes in memory.
    head.resize(2048, '\0');
    // The same argument carries either an address or a file handle, so the pointer is passed as an
    // integer.
    EXPECT_EQ(supported(c.name, reinterpret_cast<uintptr_t>(head.data())), c.result) << label;
    // Through an open file handle.
    std::string path = dir + "f.bin";
    test::WriteFile(path, c.bytes);
    uintptr_t h = OsOpenRead(path);
    ASSERT_NE(h, kInvalidOsFile);
    EXPECT_EQ(supported(c.name, h), c.result) << label;
    OsClose(h);
  }
}

TEST_F(Exports, IsSupportedLeavesTheHandleAfterTheMagicAndSkipsOtherExtensions) {
  auto supported = Get<IsSupportedFn>("IsSupported");
  std::string path = test::MakeTempDir("exports-handle") + "f.vmx";
  test::WriteFile(path, "VeskMotion100 and more");
  uintptr_t h = OsOpenRead(path);
  EXPECT_EQ(supported("f.vmx", h), -1);
  // After accepting, the handle sits 10 bytes in, just past "VeskMotion".
  EXPECT_EQ(OsTell(h), 10);
  OsClose(h);
  // The log is cleared so the search below sees only the .png call.
  std::remove(log_.c_str());
  h = OsOpenRead(path);
  EXPECT_EQ(supported("f.png", h), 0);
  EXPECT_EQ(OsTell(h), 0);  // never read
  OsClose(h);
  EXPECT_EQ(Log().find("IsSupported:1"), std::string::npos);
}

TEST_F(Exports, IsSupportedSurvivesABadHandle) {
  auto supported = Get<IsSupportedFn>("IsSupported");
  // 0x1234 is not an open handle, and a null name with 0 is neither, yet both answer 0.
  EXPECT_EQ(supported("x.vmx", 0x1234), 0);
  EXPECT_EQ(supported(nullptr, 0), 0);
}

TEST_F(Exports, HandlesThatAreNoFileAreNeverRead) {
  auto supported = Get<IsSupportedFn>("IsSupported");
  // -1 was once taken for the address of the file's head.
  EXPECT_EQ(supported("noext", ~uintptr_t{0}), 0);
  EXPECT_EQ(supported("x.vmx", ~uintptr_t{0}), 0);
#ifndef _WIN32
  // 0 is standard input natively: a pipe a viewer holds open would block
  // the call. Its bytes must still be there afterwards.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Standard input is saved and replaced by the read end of a pipe holding 13 bytes.
  const int saved = dup(0);
  ASSERT_EQ(dup2(fds[0], 0), 0);
  ASSERT_EQ(write(fds[1], "VeskPadoro107", 13), 13);
  const int result = supported("noext", 0);
  // Non-blocking mode lets the read return what is left instead of waiting.
  fcntl(0, F_SETFL, O_NONBLOCK);
  char left[16];
  const ssize_t n = read(0, left, sizeof left);
  dup2(saved, 0);
  for (int fd : {saved, fds[0], fds[1]}) close(fd);
  EXPECT_EQ(result, 0);
  // All 13 bytes are still unread.
  EXPECT_EQ(n, 13);
#else
  EXPECT_EQ(supported("noext", 0), 0);
#endif
}

TEST_F(Exports, IsSupportedTraces) {
  std::string head = "VeskMotion";
  head.resize(2048, '\0');
  Get<IsSupportedFn>("IsSupported")("a.vmx", reinterpret_cast<uintptr_t>(head.data()));
  EXPECT_EQ(Log(), "IsSupported\r\na.vmx\r\nIsSupported\r\nIsSupported:1\r\nIsSupported:3\r\nIsSupported:4=-1\r\n");
}

TEST_F(Exports, MemoryInputAndUnknownDialogsAnswerMinusOne) {
  void *info = nullptr, *bits = nullptr;
  // The call answers -1, leaves both out-pointers null and traces only its name.
  EXPECT_EQ(Get<GetPictureFn>("GetPreview")("x.vpx", 0, 1, &info, &bits, nullptr, 0), -1);
  EXPECT_EQ(Log(), "GetPreview\r\n");
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(Get<ConfigurationDlgFn>("ConfigurationDlg")(nullptr, 2), -1);
}

#if defined(__i386__) || defined(__x86_64__)
// fnstcw stores the x87 control word.
uint16_t X87Control() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void SetX87Control(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }
// stmxcsr stores the SSE control and status register.
uint32_t Mxcsr() {
  uint32_t csr;
  __asm__ volatile("stmxcsr %0" : "=m"(csr));
  return csr;
}
void SetMxcsr(uint32_t csr) { __asm__ volatile("ldmxcsr %0" : : "m"(csr)); }

// A picture turned by a quarter and zoomed unevenly: where its edges fall
// depends on the last bits of the sine and cosine.
std::string TurnedPictureFilm(const std::string& dir) {
  test::QuibFrameSpec f;
  f.width = 48;
  f.height = 32;
  test::QuibLayerSpec l;
  l.pixels = test::SolidRows(48, 32, 24, 0x000000);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x) test::PutPixel(l.pixels, 48, 24, x, y, 0x10000u * (x * 5) + 0x100u * (y * 7) + 0x40);
  f.layers.push_back(l);
  test::QuibFileSpec spec;
  spec.frames.push_back(f);
  test::WriteFile(dir + "turned.qib", test::WriteQuib(spec));

  // One image track runs for 60 frames on a 200 x 150 screen. It moves, zooms differently along x
  // and y, and turns from 0 to a quarter turn.
  TFilmManager film;
  film.SetScreenSize({200, 150});
  film.SetColor(0x302010);
  auto* t = static_cast<TImageFrameList*>(film.AddTrack(std::make_unique<TImageFrameList>(&film)));
  t->SetSource("turned.qib");
  t->SetLength(60);
  t->SetStartPos({10, 10});
  t->SetEndPos({120, 70});
  t->SetStartZoomX(1.0L);
  t->SetEndZoomX(1.5L);
  t->SetStartZoomY(1.0L);
  t->SetEndZoomY(0.75L);
  t->SetStartAngle(0);
  t->SetEndAngle(3.14159265358979323846264338327950288L / 2);
  test::SaveFilm(film, dir + "turned.vpx");
  return dir + "turned.vpx";
}

// Viewers call in with floating-point settings of their own (32-bit Windows
// programs at 53-bit precision, some with exceptions unmasked): the picture
// is the same, and the host gets its settings back.
TEST_F(Exports, HostFloatingPointSettingsChangeNothing) {
  std::string dir = test::MakeTempDir("exports-fpu");
#ifndef _WIN32
  SetEnv("VESK_CONFIG_FILE", dir + "settings.ini");
#endif
  std::string film = TurnedPictureFilm(dir);
  auto picture = Get<GetPictureFn>("GetPicture");
  auto render = [&] {
    void *info = nullptr, *bits = nullptr;
    EXPECT_EQ(picture(film.c_str(), 0, 0, &info, &bits, nullptr, 0), 0);
    // The bits block is locked only to copy its bytes out; afterwards both blocks are freed.
    std::string out(static_cast<const char*>(LocalLockBlock(bits)), LocalBlockSize(bits));
    LocalUnlockBlock(bits);
    LocalFreeBlock(info);
    LocalFreeBlock(bits);
    return out;
  };
  const uint16_t cw0 = X87Control();
  const uint32_t csr0 = Mxcsr();
  // The reference pictures are rendered under the library's own settings.
  SetX87Control(kLibraryX87Control);
  SetMxcsr(kLibraryMxcsr);
  std::string expected;
  // Each Frame setting from 0 to 2 is rendered once and appended.
  for (int32_t frame : {0, 1, 2}) {
    WriteSettingInt("Susie", "Frame", frame);
    expected += render();
  }
  // 53-bit precision, rounding down, division by zero and invalid operations
  // unmasked; SSE rounding up with its traps unmasked too.
  const uint16_t host = 0x0672;
  const uint32_t hostCsr = 0x5D00;
  SetX87Control(host);
  SetMxcsr(hostCsr);
  std::string got;
  for (int32_t frame : {0, 1, 2}) {
    WriteSettingInt("Susie", "Frame", frame);
    got += render();
  }
  const uint16_t cwAfter = X87Control();
  // The low six MXCSR bits are exception flags that computation sets, so they are masked off
  // before comparing.
  const uint32_t csrAfter = Mxcsr() & ~0x3Fu;
  // The test's own settings are restored before the expectations, so a failure does not leave the
  // host settings in place.
  SetX87Control(cw0);
  SetMxcsr(csr0);
  WriteSettingInt("Susie", "Frame", 1);
  EXPECT_EQ(cwAfter, host);
  EXPECT_EQ(csrAfter, hostCsr);
  EXPECT_TRUE(got == expected) << "the picture depends on the host's floating-point settings";
}
#endif

}  // namespace
}  // namespace vesk

#undef HOST_CALL  // not for the files after this one in a unity unit
