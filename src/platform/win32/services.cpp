// Win32 back end of the OS services: registry settings, message boxes,
// LocalAlloc blocks.
#include <windows.h>

#include <cstdio>

#include "platform/localmem.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sysutils.h"

namespace vesk {

namespace {
// Settings live in the registry under this key in HKEY_CURRENT_USER, with one subkey per section.
const char kKey[] = "Software\\VASTRIN\\VeskPadoro";

HKEY OpenSection(const std::string& section) {
  std::string path = std::string(kKey) + "\\" + section;
  HKEY key = nullptr;
  // Creating rather than opening means a read also makes a missing section. On failure null is
  // returned and the callers fall back.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}
}  // namespace

std::string SettingsFilePath() { return {}; }

int32_t ReadSettingInt(const std::string& section, const std::string& name, int32_t def) {
  HKEY key = OpenSection(section);
  if (!key) return def;
  char buf[256];
  // One byte is held back so that a terminator always fits.
  DWORD type = 0, size = sizeof buf - 1;
  LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  // Only string values count; a DWORD value or a missing value gives the default.
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return def;
  // Terminates at the returned byte count. For example, "42" stored with its terminator gives a
  // size of 3, so buf[3] is zeroed.
  buf[size < sizeof buf ? size : sizeof buf - 1] = 0;
  return StrToIntDef(buf, def);
}

void WriteSettingInt(const std::string& section, const std::string& name, int32_t value) {
  HKEY key = OpenSection(section);
  if (!key) return;
  std::string text = IntToStr(value);
  RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

void ShowNativeMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  // Any non-empty VESK_HEADLESS sends the message to stderr instead of a modal box.
  if (!GetEnv("VESK_HEADLESS").empty()) {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return;
  }
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
}

// Blocks are moveable, so a pointer comes from LocalLockBlock and holds until the block is
// unlocked. Each helper below passes over a null handle.
LocalHandle LocalAllocBackend(size_t size) { return LocalAlloc(LMEM_MOVEABLE, size); }
void* LocalLockBlock(LocalHandle h) { return h ? LocalLock(static_cast<HLOCAL>(h)) : nullptr; }
void LocalUnlockBlock(LocalHandle h) {
  if (h) LocalUnlock(static_cast<HLOCAL>(h));
}
size_t LocalBlockSize(LocalHandle h) { return h ? LocalSize(static_cast<HLOCAL>(h)) : 0; }
void LocalFreeBlock(LocalHandle h) {
  if (h) LocalFree(static_cast<HLOCAL>(h));
}

uint32_t TickCount() { return GetTickCount(); }

}  // namespace vesk
