// Message boxes. A headless run (VESK_HEADLESS set, or natively always)
// writes the box to stderr instead of waiting for a click; tests can
// capture boxes with a hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

constexpr uint32_t MB_OK_ = 0x0;
constexpr uint32_t MB_ICONEXCLAMATION_ = 0x30;
constexpr uint32_t MB_ICONINFORMATION_ = 0x40;

using MessageBoxHook = std::function<void(const std::string& text, const std::string& caption, uint32_t flags)>;

void ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags);

// Replaces the display with hook (empty restores it); answers the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

}  // namespace vesk
