#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/menu_model.hpp"

namespace tovira::shell::gtk {

// What activating an item does. Outlives every widget built with it.
struct MenuActions {
  // One of a page's own items (a check item has already toggled).
  std::function<void(const std::shared_ptr<MenuItem>& item)> activated;
  // One of the shell's own items, shown in or for the window `window`.
  std::function<void(Predefined item, const std::string& window)> predefined;
  // Whether the accelerators bound for the window `window` may act now.
  std::function<bool(const std::string& window)> accelerators_allowed;
};

// Fills `shell` with widgets for `items`, acting for the window `window`.
// Accelerators are bound in `accelerators` when given (a window's menu bar)
// and act only while `actions.accelerators_allowed` says so; else they are
// only shown.
void fill_menu(GtkMenuShell* shell, const MenuContainer& items, const MenuActions& actions,
               const std::string& window, GtkAccelGroup* accelerators);

}  // namespace tovira::shell::gtk
