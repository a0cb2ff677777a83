#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/identity.hpp"
#include "shell/event_hub.hpp"
#include "shell/gtk/indicator_tray.hpp"
#include "shell/gtk/menu_presenter.hpp"
#include "shell/gtk/pixbuf_decoder.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/resource_table.hpp"
#include "shell/window_host.hpp"

namespace tovira::shell::gtk {

// The shell's windows by label. Posting works from any thread at any time;
// everything else runs on the UI thread once `start` has been called.
class GtkWindowHost final : public shell::WindowHost {
 public:
  GtkWindowHost();
  ~GtkWindowHost() override;

  void post_to_ui(std::function<void()> job) override;
  bool has_window(std::string_view label) override;
  void show(std::string_view label) override;
  void focus(std::string_view label) override;
  std::optional<std::string> title(std::string_view label) override;
  Status create_window(const shell::WindowRequest& request) override;
  std::optional<WindowState> window_state(std::string_view label) override;
  std::vector<std::string> window_labels() override;
  std::optional<MonitorInfo> monitor_of_window(std::string_view label) override;
  std::optional<MonitorInfo> primary_monitor() override;
  std::optional<MonitorInfo> monitor_at(Position point) override;
  std::vector<MonitorInfo> monitors() override;
  Position cursor_position() override;
  void toggle_maximize(std::string_view label) override;
  void toggle_devtools(std::string_view label) override;

  EventHub& events() { return events_; }
  PageResources& resources() { return resources_; }
  const ImageDecoder& images() const { return images_; }
  MenuHost& menus() { return menus_; }
  TrayHost& trays() { return trays_; }
  // The window labelled `label`; nullptr when there is none.
  WebWindow* window(std::string_view label) { return find(label); }

  // `quit` ends the program as a signal does (the menus' Quit item).
  void start(const config::AppConfig& config, const CommandRouter& router,
             std::function<void()> quit);
  // Shows the main window and gives it the focus (a second launch asked).
  void present_main();
  // Closes every window, without ending the event loop.
  void close_all();
  // Opens a window of the configuration record.
  Status create_configured_window(const config::WindowConfig& window);
  // Where links the user clicked out of the main window go.
  void hand_links_to(std::function<void(const std::string&)> open_link) {
    bridge_.open_link = std::move(open_link);
  }

 private:
  // Resolves `window.url` against the application origin and opens it.
  Status open(config::WindowConfig window);

  WebWindow* find(std::string_view label);
  // The page of `label` is gone: its listeners and native objects go too.
  void page_gone(std::string_view label);
  void show_about(GtkWindow* parent) const;
  // The desktop's theme changed: every window's listeners, and the
  // application's, hear of it.
  static void on_theme_changed(GObject* settings, GParamSpec* property, gpointer self);

  const config::AppConfig* config_ = nullptr;
  EventHub events_;
  std::function<void()> quit_;
  MenuPresenter menus_{*this, events_, [this] { quit_(); },
                       [this](GtkWindow* parent) { show_about(parent); }};
  PixbufDecoder images_;
  IndicatorTrays trays_{menus_, std::string(config::kIdentifier)};
  BridgeTarget bridge_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  // Labels in the order the windows were made.
  std::vector<std::string> order_;
  // Last, so that the pages' objects go first: tray icons and menus still
  // reach the presenter while they are freed.
  PageResources resources_;
};

}  // namespace tovira::shell::gtk
