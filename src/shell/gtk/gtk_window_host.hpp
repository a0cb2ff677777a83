#pragma once

#include <map>
#include <memory>
#include <string>

#include "config/app_config.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/window_host.hpp"

namespace tovira::shell::gtk {

// The shell's windows by label. Posting works from any thread at any time;
// everything else runs on the UI thread once `start` has been called.
class GtkWindowHost final : public shell::WindowHost {
 public:
  GtkWindowHost() = default;
  ~GtkWindowHost() override;

  void post_to_ui(std::function<void()> job) override;
  bool has_window(std::string_view label) override;
  void show(std::string_view label) override;
  void focus(std::string_view label) override;
  std::optional<std::string> title(std::string_view label) override;
  Status create_window(const shell::WindowRequest& request) override;

  void start(const config::AppConfig& config, const CommandRouter& router);
  // Shows the main window and gives it the focus (a second launch asked).
  void present_main();
  // Closes every window, without ending the event loop.
  void close_all();
  // Opens a window of the configuration record.
  Status create_configured_window(const config::WindowConfig& window);

 private:
  // Resolves `window.url` against the application origin and opens it.
  Status open(config::WindowConfig window);

  const config::AppConfig* config_ = nullptr;
  BridgeTarget bridge_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
};

}  // namespace tovira::shell::gtk
