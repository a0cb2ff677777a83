#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/icon_folder.hpp"
#include "shell/image.hpp"
#include "shell/menu_model.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// What a tray icon shows. Images and menus are the page's objects, held
// weakly: one the page frees is no longer shown.
struct TraySettings {
  std::string id;
  std::shared_ptr<Image> icon;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  std::shared_ptr<Menu> menu;
  bool show_menu_on_left_click = true;
};

// One icon in the desktop's status area. UI thread only.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_icon(std::shared_ptr<Image> icon) = 0;
  virtual void set_title(std::optional<std::string> title) = 0;
  virtual void set_tooltip(std::optional<std::string> tooltip) = 0;
  virtual void set_menu(std::shared_ptr<Menu> menu) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void set_show_menu_on_left_click(bool show) = 0;
  // Where the icon's pictures are written from now on.
  virtual void set_icon_folder(IconFolder folder) = 0;
};

// Makes tray icons. The window shell implements it.
class TrayHost {
 public:
  virtual ~TrayHost() = default;
  // Fails with "no system tray is available on this desktop" where nothing
  // would show the icon. `clicked` runs when the icon is clicked.
  virtual Result<std::unique_ptr<TrayIcon>> create_tray(const TraySettings& settings,
                                                        std::function<void()> clicked) = 0;
};

// A tray icon as its page holds it.
class Tray final : public Resource {
 public:
  static constexpr std::string_view kKindName = "tray icon";
  Tray(std::string id, std::unique_ptr<TrayIcon> icon)
      : id_(std::move(id)), icon_(std::move(icon)) {}
  std::string_view kind_name() const override { return kKindName; }
  // Gone from the desktop as soon as the page frees it.
  void closing() override { icon_.reset(); }

  const std::string& id() const { return id_; }
  TrayIcon* icon() const { return icon_.get(); }

 private:
  std::string id_;
  std::unique_ptr<TrayIcon> icon_;
};

}  // namespace tovira::shell
