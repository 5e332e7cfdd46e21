// The plug-in's one persistent setting store: the current user's
// "Software\VASTRIN\VeskPadoro" key under Windows, an INI file natively.
// Values are kept as text, as the settings dialog always wrote them.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// Missing or non-numeric values give def. The key is created when missing.
int32_t ReadSettingInt(const std::string& section, const std::string& name, int32_t def);
void WriteSettingInt(const std::string& section, const std::string& name, int32_t value);

// Natively: $VESK_CONFIG_FILE, else $XDG_CONFIG_HOME/vesk/VeskPadoro.ini,
// else ~/.config/vesk/VeskPadoro.ini. Empty under Windows.
std::string SettingsFilePath();

}  // namespace vesk
