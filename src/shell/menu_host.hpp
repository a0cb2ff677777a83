#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "shell/menu_model.hpp"
#include "shell/window_host.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// Where menus are shown. The window shell implements it; it holds the menus
// weakly, so a menu its page frees disappears from the screen. UI thread only.
class MenuHost {
 public:
  virtual ~MenuHost() = default;

  // The menu bar of every window that has none of its own, now and later.
  // Returns the menu shown before, if any.
  virtual std::shared_ptr<Menu> set_app_menu(std::shared_ptr<Menu> menu) = 0;
  // The menu bar of one window; fails when there is no such window.
  virtual Result<std::shared_ptr<Menu>> set_window_menu(std::string_view window,
                                                        std::shared_ptr<Menu> menu) = 0;
  // Shows `menu` as a context menu of `window`, at the pointer or at `at`
  // (logical pixels from the window's client area).
  virtual Status popup(std::string_view window, std::shared_ptr<Menu> menu,
                       std::optional<Position> at) = 0;
  // Menus changed or were freed: shows them anew.
  virtual void refresh() = 0;
};

}  // namespace tovira::shell
