/*
 * Reads GTK's default settings to tell whether the desktop uses dark windows.
 */
#include "shell/gtk/desktop_theme.hpp"

#include <gtk/gtk.h>

#include "support/glib_handles.hpp"

namespace tovira::shell::gtk {

std::optional<std::string> desktop_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr)
    return std::nullopt;
  gboolean prefer_dark = FALSE;
  char* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &raw_name, nullptr);
  const GCharsPtr name(raw_name);
  const GCharsPtr lower(name ? g_ascii_strdown(name.get(), -1) : nullptr);
  // The name is matched without regard to case: "Adwaita-Dark" lowers to "adwaita-dark", which
  // holds "dark". A missing name counts as not dark.
  const bool dark_name = lower && g_strrstr(lower.get(), "dark") != nullptr;
  return std::string(prefer_dark || dark_name ? "dark" : "light");
}

}  // namespace tovira::shell::gtk
