// fontconfig loses a few bytes while it parses its configuration files once
// per process; LeakSanitizer builds are told so instead of failing on it.
// Included by each unit that uses fontconfig (font enumeration, glyphs), so
// that a program linking either has it; weak, so that both may.
#pragma once

#ifdef VESK_HAVE_FONTCONFIG
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
