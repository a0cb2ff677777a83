#pragma once

#include <optional>
#include <string>

namespace tovira::shell::gtk {

// "dark" when the desktop prefers dark windows (the preference, or a theme
// whose name says dark), else "light"; nothing when GTK has no settings.
// UI thread only.
std::optional<std::string> desktop_theme();

}  // namespace tovira::shell::gtk
