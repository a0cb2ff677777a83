#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// Sizes and positions are in physical pixels (logical ones times the scale
// factor), positions on the screen unless said otherwise.
struct Size {
  int width = 0;
  int height = 0;
};
struct Position {
  int x = 0;
  int y = 0;
};

struct MonitorInfo {
  std::optional<std::string> name;
  Position position;
  Size size;
  Position work_position;
  Size work_size;
  double scale_factor = 1;
};

// What the window queries report of one window.
struct WindowState {
  // The client area (inner) and the frame around it (outer).
  Size inner_size;
  Size outer_size;
  Position inner_position;
  Position outer_position;
  double scale_factor = 1;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool always_on_top = false;
  // "light" or "dark" as the desktop's theme says; nothing when unknown.
  std::optional<std::string> theme;
  // The web view inside the window: its place relative to the client area.
  Position webview_position;
  Size webview_size;
};

// A new secondary window as open_secondary_window asks for it.
struct WindowRequest {
  std::string label;
  std::string title;
  // Resolved by the shell against the application origin.
  std::string url;
  int width = config::kWindowSize.width;
  int height = config::kWindowSize.height;
  int min_width = config::kMinimumWindowSize.width;
  int min_height = config::kMinimumWindowSize.height;
  bool resizable = true;
};

// The narrow part of the window shell that the commands need. The shell owns
// the windows on its UI thread; commands reach them only from a job posted
// there, so a lookup and the creation that follows it cannot interleave with
// another job (no two windows ever share a label).
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Any thread. Runs `job` later on the UI thread; never inline.
  virtual void post_to_ui(std::function<void()> job) = 0;

  // The following run on the UI thread only: in a posted job, or while a
  // call is routed.
  virtual bool has_window(std::string_view label) = 0;
  // Failures are ignored: a window that cannot be shown or focused stays as is.
  virtual void show(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;
  // The title of the window labelled `label`; nothing when there is none.
  virtual std::optional<std::string> title(std::string_view label) = 0;
  // Fails with the shell's own description ("a window with label `x` already
  // exists", the label rule).
  virtual Status create_window(const WindowRequest& request) = 0;

  // Queries; nothing for a label without a window.
  virtual std::optional<WindowState> window_state(std::string_view label) = 0;
  // Every window's label, in the order the windows were made.
  virtual std::vector<std::string> window_labels() = 0;
  virtual std::optional<MonitorInfo> monitor_of_window(std::string_view label) = 0;
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
  virtual std::optional<MonitorInfo> monitor_at(Position point) = 0;
  virtual std::vector<MonitorInfo> monitors() = 0;
  virtual Position cursor_position() = 0;
  // Maximizes the window, or restores it when it is maximized; a window that
  // cannot be resized stays as it is.
  virtual void toggle_maximize(std::string_view label) = 0;
  // Opens the web inspector of the window's web view, or closes it when it is
  // open; nothing in a build without developer tools.
  virtual void toggle_devtools(std::string_view label) = 0;
};

}  // namespace tovira::shell
