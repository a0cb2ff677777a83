#pragma once

#include "shell/tray_host.hpp"

namespace tovira::shell::gtk {

class MenuPresenter;

// Tray icons as status notifier items on the session bus, through the Ayatana
// indicator library. Icons travel as PNG files in a folder of the program's
// own or one the page names.
class IndicatorTrays final : public TrayHost {
 public:
  IndicatorTrays(MenuPresenter& menus, std::string application_id);
  Result<std::unique_ptr<TrayIcon>> create_tray(const TraySettings& settings,
                                                std::function<void()> clicked) override;

 private:
  MenuPresenter& menus_;
  std::string application_id_;
};

}  // namespace tovira::shell::gtk
