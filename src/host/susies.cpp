/*
 * Implements the six plug-in exports the host calls. They are an info-string table, a support
 * check by file name and first ten bytes, a size query that reads the film without drawing, and a
 * load that renders a film frame through TPadoroGraphic. The load hands the host copies of the
 * bitmap header and pixels in movable local blocks. The frame comes from the stored Frame setting,
 * read again on each load. GetPicture is GetPreview plus a trace, and the host owns the blocks
 * only when the call answers 0. Every entry writes its progress to the trace log.
 */
#include "host/susies.h"

#include <cstring>
#include <memory>
#include <string>

#include "host/configs.h"
#include "host/padorographic.h"
#include "platform/exceptions.h"
#include "platform/localmem.h"
#include "platform/logfile.h"
#include "platform/msgbox.h"
#include "platform/osfile.h"
#include "platform/settings.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace vesk {

namespace {

// Indexed by infono 0 to 5; after the first two entries come pairs of a file pattern and its
// display name.
const char* const kInfoTexts[] = {
    "00IN",
    "VeskPadoro Format for Susie: films (*.VPX) and motions (*.VMX) as still pictures",
    "*.VPX",
    "VeskPadoro (*.VPX)",
    "*.VMX",
    "VeskMotion (*.VMX)",
};

// The low three bits of flag give the input kind. Only kind 0, where buf is a file name, is
// handled; any other kind answers -1.
constexpr uint32_t kInputKindMask = 7;

int32_t ReadFrameSetting() { return ReadSettingInt("Susie", "Frame", 1); }

// Loads the film named by buf into a graphic at the configured frame.
std::unique_ptr<TPadoroGraphic> LoadGraphic(const char* name) {
  auto graphic = std::make_unique<TPadoroGraphic>();
  graphic->SetFrameChoice(static_cast<uint8_t>(ReadFrameSetting()));
  graphic->LoadFromFile(name ? name : "");
  return graphic;
}

// Copies count bytes into a new movable block; nullptr when it cannot be
// allocated or locked (nothing is left allocated then).
LocalHandle CopyToLocalBlock(const void* data, size_t count) {
  LocalHandle h = LocalAllocMovable(count);
  if (!h) return nullptr;
  void* p = LocalLockBlock(h);
  if (!p) {
    LocalFreeBlock(h);
    return nullptr;
  }
  std::memcpy(p, data, count);
  LocalUnlockBlock(h);
  return h;
}

}  // namespace

void Trace(const char* text) {
  AppendLogLine(LogFilePath("c:\\quib.log", "quib.log"), text);
}

int32_t SusieGetPluginInfo(int32_t infono, char* buf, int32_t buflen) {
  Trace("GetPluginInfo");
  Trace(("infono=" + IntToStr(infono) + ",buflen=" + IntToStr(buflen)).c_str());
  int32_t result = 0;
  if (infono >= 0 && infono <= 5) {
    const char* text = kInfoTexts[infono];
    if (buf && buflen > 0) {
      // Copies at most buflen - 1 bytes so the terminator fits. The answer is the number of bytes
      // copied without it, and a null or empty buffer answers 0.
      size_t n = std::min<size_t>(std::strlen(text), static_cast<size_t>(buflen) - 1);
      std::memcpy(buf, text, n);
      buf[n] = 0;
      result = static_cast<int32_t>(n);
    }
    Trace(("GetPluginInfo:" + IntToStr(infono)).c_str());
  }
  Trace(("GetPluginInfo:End=" + IntToStr(result)).c_str());
  return result;
}

int32_t SusieIsSupported(const char* filename, uintptr_t dw) {
  Trace("IsSupported");
  if (filename) Trace(filename);
  Trace("IsSupported");
  std::string ext = filename ? AnsiLowerCaseAscii(ExtractFileExt(filename)) : std::string();
  // A name with any other extension is refused at once, while a name without one falls through to
  // the header check.
  if (!ext.empty() && ext != ".vpx" && ext != ".vmx") return 0;

  Trace("IsSupported:1");
  char head[10] = {};
  size_t got = 0;
  // A value above 0xFFFF is taken as a pointer to the file's first bytes in memory, read up to ten
  // bytes or a zero byte. Smaller values are a file handle.
  if (dw > 0xFFFF && dw != kInvalidOsFile) {
    const char* mem = reinterpret_cast<const char*>(dw);
    while (got < sizeof head && mem[got] != 0) {
      head[got] = mem[got];
      ++got;
    }
    Trace("IsSupported:3");
  } else {
    // A short file or a bad handle decides by what could be read. 0 and -1
    // are no file, as under Windows: natively 0 would be standard input,
    // which a viewer's process may hold open for ever.
    if (dw != 0 && dw != kInvalidOsFile) {
      THandleStream stream(dw);
      stream.SetPosition(0);
      while (got < sizeof head) {
        size_t n = stream.Read(head + got, sizeof head - got);
        if (n == 0) break;
        got += n;
      }
    }
    Trace("IsSupported:2");
  }
  // .vpx is accepted by its extension alone, while .vmx and names without an extension need the
  // full ten-byte signature. The host reads -1 as supported.
  bool supported = ext == ".vpx" || (got == 10 && (std::memcmp(head, "VeskPadoro", 10) == 0 ||
                                                    std::memcmp(head, "VeskMotion", 10) == 0));
  int32_t result = supported ? -1 : 0;
  Trace(("IsSupported:4=" + IntToStr(result)).c_str());
  return result;
}

int32_t SusieGetPictureInfo(const char* buf, intptr_t, uint32_t flag, PictureInfo* info) {
  Trace("GetPictureInfo");
  int32_t result = -1;
  try {
    // Any other input kind leaves the answer at -1.
    if ((flag & kInputKindMask) == 0) {
      const TPoint size = TPadoroGraphic::ReadPictureSize(buf ? buf : "");
      if (info) {
        std::memset(info, 0, sizeof *info);
        info->width = size.X;
        info->height = size.Y;
        info->x_density = 1;
        info->y_density = 1;
        // Always 24 bits, as TPadoroGraphic::LoadFromFile sizes its picture.
        info->colorDepth = 24;
        info->hInfo = nullptr;
      }
      result = 0;
    }
  } catch (...) {
    result = -1;
  }
  Trace(("GetPictureInfo:End=" + IntToStr(result)).c_str());
  return result;
}

int32_t SusieGetPreview(const char* buf, intptr_t, uint32_t flag, void** pHBInfo, void** pHBm, void*,
                        intptr_t) {
  Trace("GetPreview");
  if ((flag & kInputKindMask) != 0) return -1;
  // The host never keeps a handle to a block that was given back.
  auto fail = [&] {
    if (pHBInfo) *pHBInfo = nullptr;
    if (pHBm) *pHBm = nullptr;
    return -1;
  };
  try {
    std::unique_ptr<TPadoroGraphic> graphic;
    try {
      // Only a std::exception is reported in a message box; anything else reaches the outer catch
      // and fails without one.
      graphic = LoadGraphic(buf);
    } catch (const std::exception& e) {
      ShowMessageBox(e.what(), "error", MB_ICONEXCLAMATION_);
      return fail();
    }
    // An empty picture is nothing a host can show.
    if (graphic->GetWidth() <= 0 || graphic->GetHeight() <= 0) return fail();
    // Header and pixels go into separate blocks. If the second allocation fails, the first is
    // freed, so a failure leaves nothing allocated.
    LocalHandle info = CopyToLocalBlock(graphic->GetBitmapInfo(), graphic->GetBitmapInfoSize());
    if (!info) return fail();
    LocalHandle bits = CopyToLocalBlock(graphic->GetPBitsReadOnly(), static_cast<size_t>(graphic->GetSize()));
    if (!bits) {
      LocalFreeBlock(info);
      return fail();
    }
    // A null out-pointer leaves the block with no owner, so it is freed here.
    if (pHBInfo) *pHBInfo = info; else LocalFreeBlock(info);
    if (pHBm) *pHBm = bits; else LocalFreeBlock(bits);
  } catch (...) {
    return fail();
  }
  Trace("GetPreview.End=0");
  return 0;
}

int32_t SusieGetPicture(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                        void* progress, intptr_t lData) {
  Trace("GetPicture");
  int32_t result = SusieGetPreview(buf, len, flag, pHBInfo, pHBm, progress, lData);
  Trace(("GetPicture.End=" + IntToStr(result)).c_str());
  return result;
}

int32_t SusieConfigurationDlg(void*, int32_t fnc) {
  Trace("ConfigurationDlg");
  switch (fnc) {
    case 0:
      // fnc 0 shows the description text, and 1 runs the frame dialog, which answers -1 where no
      // dialog can be shown.
      ShowMessageBox(kInfoTexts[1], "Info", MB_ICONINFORMATION_);
      return 0;
    case 1:
      return TFormConfig::Run() ? 0 : -1;
    default:
      return -1;
  }
}

}  // namespace vesk
