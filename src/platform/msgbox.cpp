/*
 * Message boxes go to the installed hook when one is set, otherwise to the platform display.
 */
#include "platform/msgbox.h"

#include <cstdio>
#include <utility>

namespace vesk {

namespace {
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}
}  // namespace

void ShowNativeMessageBox(const std::string& text, const std::string& caption, uint32_t flags);

void ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
  if (Hook()) {
    Hook()(text, caption, flags);
    return;
  }
  ShowNativeMessageBox(text, caption, flags);
}

// Swaps in the new hook and returns the old one, so a test can put it back afterwards.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) { return std::exchange(Hook(), std::move(hook)); }

}  // namespace vesk
