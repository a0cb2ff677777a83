#pragma once

#include <sys/types.h>

#include <string_view>

#include "commands/child_reaper.hpp"
#include "support/result.hpp"

namespace tovira::commands {

// The launcher of the user's default applications, found through PATH.
#ifdef __APPLE__
inline constexpr std::string_view kOpenerProgram = "open";
#else
inline constexpr std::string_view kOpenerProgram = "xdg-open";
#endif

// Hands links to the system opener without waiting for it; the finished
// openers are collected in the background.
//
// Thread safety: open() may be called from any thread.
class ExternalOpener {
 public:
  // Starts the opener with `url`, unchanged, as its one argument, sharing the
  // program's standard input and outputs and no other descriptor. Fails with the system's
  // description of why it could not be started (a missing opener: "No such file or directory"). A
  // text with a NUL byte cannot be passed as an argument and fails with "Invalid argument" rather
  // than being cut short.
  Result<pid_t> open(std::string_view url);

  std::size_t unreaped_children() const { return reaper_.outstanding(); }

 private:
  ChildReaper reaper_;
};

}  // namespace tovira::commands
