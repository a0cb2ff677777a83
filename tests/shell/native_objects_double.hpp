/*
 * Test doubles for the window shell's native services: a menu host that keeps the menus it is
 * given and counts refreshes, an image decoder that refuses every input, and a tray host that can
 * never create a tray. Menus are held through weak_ptr, so the double never keeps alive a menu its
 * caller has dropped.
 */
#pragma once

#include <string>
#include <vector>

#include "shell/image.hpp"
#include "shell/menu_host.hpp"
#include "shell/resource_table.hpp"
#include "shell/tray_host.hpp"

namespace tovira::shell::testing {

// Menus shown nowhere, but remembered as a window shell would hold them.
class MenuHostDouble : public MenuHost {
 public:
  // Returns the menu set before, or null if none was set or it has since been destroyed; the new
  // menu is held weakly and lives only as long as the caller keeps it.
  std::shared_ptr<Menu> set_app_menu(std::shared_ptr<Menu> menu) override {
    auto previous = app_menu.lock();
    app_menu = menu;
    return previous;
  }
  Result<std::shared_ptr<Menu>> set_window_menu(std::string_view window,
                                                std::shared_ptr<Menu> menu) override {
    // Only the label "main" names a window here; any other label is an error and leaves
    // window_menu as it was.
    if (window != "main")
      return Error{"window \"" + std::string(window) + "\" not found"};
    auto previous = window_menu.lock();
    window_menu = menu;
    return previous;
  }
  Status popup(std::string_view, std::shared_ptr<Menu>, std::optional<Position>) override {
    return ok_status();
  }
  // Counts calls so a test can check that a change was followed by a refresh.
  void refresh() override { ++refreshes; }

  std::weak_ptr<Menu> app_menu;
  std::weak_ptr<Menu> window_menu;
  int refreshes = 0;
};

// Decodes nothing: the real decoder needs the window shell's libraries.
class ImageDecoderDouble : public ImageDecoder {
 public:
  Result<std::shared_ptr<Image>> decode(std::span<const std::uint8_t>) const override {
    return Error{"unsupported image format: give PNG, JPEG or ICO bytes"};
  }
};

// A desktop without a status area.
class TrayHostDouble : public TrayHost {
 public:
  Result<std::unique_ptr<TrayIcon>> create_tray(const TraySettings&,
                                                std::function<void()>) override {
    return Error{"no system tray is available on this desktop"};
  }
};

}  // namespace tovira::shell::testing
