#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "support/result.hpp"

namespace tovira::shell {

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
};

}  // namespace tovira::shell
