#pragma once

#include <string>
#include <string_view>

namespace tovira::shell {

// The window whose page made a call, as the shell's own command groups see it.
// Used on the UI thread only, while the call is being routed.
class CallingWindow {
 public:
  virtual ~CallingWindow() = default;
  virtual std::string_view label() const = 0;
  virtual std::string title() const = 0;
};

}  // namespace tovira::shell
