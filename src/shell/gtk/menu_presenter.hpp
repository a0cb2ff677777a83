#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "shell/gtk/menu_widgets.hpp"
#include "shell/menu_host.hpp"
#include "support/glib_handles.hpp"

namespace tovira::shell {
class EventHub;
}

namespace tovira::shell::gtk {

class GtkWindowHost;
class WebWindow;

// Shows the pages' menus: as menu bars, context menus and tray icon menus.
// Every change redraws them from the menus themselves, once per turn of the
// event loop. UI thread only.
class MenuPresenter final : public MenuHost {
 public:
  // `quit` ends the program as a signal does; `about` shows what it is.
  MenuPresenter(GtkWindowHost& windows, EventHub& events, std::function<void()> quit,
                std::function<void(GtkWindow* parent)> about);
  ~MenuPresenter() override;
  MenuPresenter(const MenuPresenter&) = delete;
  MenuPresenter& operator=(const MenuPresenter&) = delete;

  std::shared_ptr<Menu> set_app_menu(std::shared_ptr<Menu> menu) override;
  Result<std::shared_ptr<Menu>> set_window_menu(std::string_view window,
                                                std::shared_ptr<Menu> menu) override;
  Status popup(std::string_view window, std::shared_ptr<Menu> menu,
               std::optional<Position> at) override;
  void refresh() override;

  // Redraws every menu now; a new window calls it to get the app menu.
  void redraw();
  // What items do when activated; tray menus are built with it too.
  const MenuActions& actions() const { return actions_; }
  // Tray menus are redrawn with the rest.
  void add_redraw(const void* owner, std::function<void()> redraw);
  void remove_redraw(const void* owner);

 private:
  void run_predefined(Predefined item, const std::string& window);

  GtkWindowHost& windows_;
  EventHub& events_;
  std::function<void()> quit_;
  std::function<void(GtkWindow*)> about_;
  MenuActions actions_;
  std::weak_ptr<Menu> app_menu_;
  std::map<std::string, std::weak_ptr<Menu>, std::less<>> window_menus_;
  std::map<const void*, std::function<void()>> other_redraws_;
  // The context menu on screen, if any.
  GObjectPtr<GtkWidget> popup_;
  bool redraw_posted_ = false;
  // Lets a posted redraw find out that the presenter is gone.
  std::shared_ptr<MenuPresenter*> alive_;
};

}  // namespace tovira::shell::gtk
