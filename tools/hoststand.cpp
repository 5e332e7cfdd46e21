// A stand-in for a Susie viewer: loads the plug-in the way a viewer does
// (dlopen natively, LoadLibrary under Windows), asks it for a film's picture
// and writes the picture as a BMP file.
//
//   hoststand [--frame N] [--all] PLUGIN FILM [OUT.bmp]
//   hoststand --list LIST PLUGIN
//
// --frame N  stores N as the "Frame" setting first (0 first, 1 middle, 2 last)
// --all      also calls every other export and prints what each answers
// --list     renders every "FRAME FILM OUT.bmp" line of LIST in one process, as
//            a viewer showing a folder does, and prints "STATUS OUT.bmp" for each
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/localmem.h"
#include "platform/settings.h"

#ifdef _WIN32
// Windows plug-in exports use the stdcall convention, so the function pointer types below must
// match it; on other platforms the default convention is used.
#define HOST_CALL __stdcall
#else
#define HOST_CALL
#endif

namespace {

using GetPluginInfoFn = int(HOST_CALL*)(int, char*, int);
using IsSupportedFn = int(HOST_CALL*)(const char*, uintptr_t);
using GetPictureInfoFn = int(HOST_CALL*)(const char*, intptr_t, unsigned, void*);
using GetPictureFn = int(HOST_CALL*)(const char*, intptr_t, unsigned, void**, void**, void*, intptr_t);
using ConfigurationDlgFn = int(HOST_CALL*)(void*, int);

// Entry points found by Load; it returns true only when all six resolve, so the callers below
// invoke them without checking for null.
struct Plugin {
  GetPluginInfoFn getPluginInfo = nullptr;
  IsSupportedFn isSupported = nullptr;
  GetPictureInfoFn getPictureInfo = nullptr;
  GetPictureFn getPicture = nullptr;
  GetPictureFn getPreview = nullptr;
  ConfigurationDlgFn configurationDlg = nullptr;
};

// Returns null when the library has no export of that name, which makes Load report failure.
void* Symbol(void* lib, const char* name) {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
#else
  return dlsym(lib, name);
#endif
}

bool Load(const std::string& path, Plugin& p) {
#ifdef _WIN32
  void* lib = LoadLibraryA(path.c_str());
#else
  // RTLD_NOW resolves every undefined symbol at load time, so a plug-in with missing dependencies
  // fails here rather than at its first call. The library handle is never closed, so the function
  // pointers stay valid until the process exits.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  // On a missing export, p may be left partly filled even though false is returned.
  if (!lib) return false;
  p.getPluginInfo = reinterpret_cast<GetPluginInfoFn>(Symbol(lib, "GetPluginInfo"));
  p.isSupported = reinterpret_cast<IsSupportedFn>(Symbol(lib, "IsSupported"));
  p.getPictureInfo = reinterpret_cast<GetPictureInfoFn>(Symbol(lib, "GetPictureInfo"));
  p.getPicture = reinterpret_cast<GetPictureFn>(Symbol(lib, "GetPicture"));
  p.getPreview = reinterpret_cast<GetPictureFn>(Symbol(lib, "GetPreview"));
  p.configurationDlg = reinterpret_cast<ConfigurationDlgFn>(Symbol(lib, "ConfigurationDlg"));
  return p.getPluginInfo && p.isSupported && p.getPictureInfo && p.getPicture && p.getPreview &&
         p.configurationDlg;
}

// IsSupported through an open file handle, as viewers call it.
int IsSupportedByHandle(const Plugin& p, const std::string& film) {
#ifdef _WIN32
  HANDLE h = CreateFileA(film.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int r = p.isSupported(film.c_str(), reinterpret_cast<uintptr_t>(h));
  CloseHandle(h);
#else
  int fd = open(film.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  // On POSIX systems the file descriptor is passed where Windows passes a HANDLE. It is closed
  // right after the call, so the plug-in cannot keep using it.
  int r = p.isSupported(film.c_str(), static_cast<uintptr_t>(fd));
  close(fd);
#endif
  return r;
}

int IsSupportedByMemory(const Plugin& p, const std::string& film) {
  // The first 2048 bytes of the film are passed by address. A shorter or unopenable file leaves
  // the rest zeroed and the call is still made; for a 100-byte file, bytes 100 to 2047 are zero.
  std::vector<char> head(2048, 0);
  if (std::FILE* f = std::fopen(film.c_str(), "rb")) {
    size_t n = std::fread(head.data(), 1, head.size(), f);
    (void)n;
    std::fclose(f);
  }
  return p.isSupported(film.c_str(), reinterpret_cast<uintptr_t>(head.data()));
}

bool WriteBmp(const std::string& out, vesk::LocalHandle info, vesk::LocalHandle bits) {
  size_t infoSize = vesk::LocalBlockSize(info), bitsSize = vesk::LocalBlockSize(bits);
  const auto* infoMem = static_cast<const uint8_t*>(vesk::LocalLockBlock(info));
  const auto* bitsMem = static_cast<const uint8_t*>(vesk::LocalLockBlock(bits));
  bool ok = false;
  if (infoMem && bitsMem) {
    uint8_t fh[14] = {'B', 'M'};
    // The 14-byte file header is prefixed to the two blocks, with their sizes taken from the
    // blocks themselves. For a 40-byte info block and 1200 bytes of bits, total is 1254 and the
    // bits offset is 54; bytes 6 to 9 stay zero from the initializer.
    uint32_t total = static_cast<uint32_t>(14 + infoSize + bitsSize), off = static_cast<uint32_t>(14 + infoSize);
    std::memcpy(fh + 2, &total, 4);
    std::memcpy(fh + 10, &off, 4);
    if (std::FILE* f = std::fopen(out.c_str(), "wb")) {
      ok = std::fwrite(fh, 1, 14, f) == 14 && std::fwrite(infoMem, 1, infoSize, f) == infoSize &&
           std::fwrite(bitsMem, 1, bitsSize, f) == bitsSize;
      // The result of fclose counts too, because buffered write errors can surface only at close.
      ok = std::fclose(f) == 0 && ok;
    }
  }
  // Only blocks whose lock succeeded are unlocked; freeing them is left to Render.
  if (infoMem) vesk::LocalUnlockBlock(info);
  if (bitsMem) vesk::LocalUnlockBlock(bits);
  return ok;
}

void PrintAll(const Plugin& p, const std::string& film) {
  for (int i = 0; i <= 6; ++i) {
    char buf[256] = {};
    // The buffer is zeroed, so an index for which the plug-in writes nothing prints as an empty
    // string.
    int r = p.getPluginInfo(i, buf, sizeof buf);
    std::printf("GetPluginInfo(%d) = %d \"%s\"\n", i, r, buf);
  }
  std::printf("IsSupported(handle) = %d\n", IsSupportedByHandle(p, film));
  std::printf("IsSupported(memory) = %d\n", IsSupportedByMemory(p, film));
  unsigned char info[64] = {};
  int r = p.getPictureInfo(film.c_str(), 0, 0, info);
  // The 64-byte reply is printed raw: four 32-bit values, then three 16-bit values starting at
  // byte 16, the last one shown as signed.
  int32_t v[4];
  std::memcpy(v, info, sizeof v);
  uint16_t d[3];
  std::memcpy(d, info + 16, sizeof d);
  std::printf("GetPictureInfo = %d {%d, %d, %d, %d, %u, %u, %d}\n", r, v[0], v[1], v[2], v[3], d[0], d[1],
              static_cast<int16_t>(d[2]));
  void *hi = nullptr, *hb = nullptr;
  r = p.getPreview(film.c_str(), 0, 1, &hi, &hb, nullptr, 0);
  std::printf("GetPreview(memory) = %d\n", r);
  std::printf("ConfigurationDlg(2) = %d\n", p.configurationDlg(nullptr, 2));
}

// 0 when the picture was written.
int Render(const Plugin& p, const std::string& film, const std::string& out) {
  void *info = nullptr, *bits = nullptr;
  // A nonzero result returns 1 without touching info or bits. On success, both blocks are freed
  // whether or not the BMP could be written.
  int r = p.getPicture(film.c_str(), 0, 0, &info, &bits, nullptr, 0);
  std::printf("GetPicture = %d\n", r);
  if (r != 0) return 1;
  bool ok = WriteBmp(out, info, bits);
  vesk::LocalFreeBlock(info);
  vesk::LocalFreeBlock(bits);
  if (!ok) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int RenderList(const Plugin& p, const std::string& list) {
  std::FILE* f = std::fopen(list.c_str(), "r");
  if (!f) {
    std::fprintf(stderr, "cannot read %s\n", list.c_str());
    return 2;
  }
  char film[1024], out[1024];
  int frame;
  // Parsing stops at the first line without all three fields. %1023s leaves room for the
  // terminator and stops at whitespace, so paths cannot contain spaces.
  while (std::fscanf(f, "%d %1023s %1023s", &frame, film, out) == 3) {
    // The frame is stored before each render, so every film uses its own line's setting in the
    // same loaded plug-in.
    vesk::WriteSettingInt("Susie", "Frame", frame);
    std::printf("%d %s\n", Render(p, film, out), out);
    // Flushing makes each status visible at once, even if a later plug-in call ends the process.
    std::fflush(stdout);
  }
  std::fclose(f);
  // Returns 0 even when some renders failed; failures appear only in the per-line status.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int frame = -1;
  bool all = false;
  std::string list;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A trailing --frame or --list with no value falls through to the positional list, and a
    // non-numeric frame becomes 0.
    if (a == "--frame" && i + 1 < argc) frame = std::atoi(argv[++i]);
    else if (a == "--list" && i + 1 < argc) list = argv[++i];
    else if (a == "--all") all = true;
    else args.push_back(a);
  }
  // With --list only PLUGIN is required, otherwise PLUGIN and FILM; "--list l.txt a.spi" leaves
  // args as {a.spi}.
  if (args.size() < (list.empty() ? 2u : 1u)) {
    std::fprintf(stderr, "usage: hoststand [--frame N] [--all] PLUGIN FILM [OUT.bmp] | --list LIST PLUGIN\n");
    return 2;
  }
  Plugin p;
  if (!Load(args[0], p)) {
    std::fprintf(stderr, "cannot load plug-in %s\n", args[0].c_str());
    return 2;
  }
  if (!list.empty()) return RenderList(p, list);
  // The default of -1 leaves the stored Frame setting unchanged, and it is written before any
  // plug-in call.
  if (frame >= 0) vesk::WriteSettingInt("Susie", "Frame", frame);
  if (all) PrintAll(p, args[1]);
  // Without OUT.bmp, only the optional --all report runs.
  if (args.size() < 3) return 0;
  return Render(p, args[1], args[2]);
}
