#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira::commands {

// A new secondary window as open_secondary_window asks for it.
struct WindowRequest {
  std::string label;
  std::string title;
  // Resolved by the shell against the application origin.
  std::string url;
  int width = 1280;
  int height = 850;
  int min_width = 960;
  int min_height = 640;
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

  // The following are called only from inside a posted job.
  virtual bool has_window(std::string_view label) = 0;
  // Failures are ignored: a window that cannot be shown or focused stays as is.
  virtual void show(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;
  // Fails with the shell's own description ("a window with label `x` already
  // exists", the label rule).
  virtual Status create_window(const WindowRequest& request) = 0;
};

}  // namespace tovira::commands
