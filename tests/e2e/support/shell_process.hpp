#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.hpp"

namespace tovira::e2e {

// A fresh home for one run of the program: HOME, XDG_CONFIG_HOME (config/)
// and a bin/ folder put first on PATH, holding a fake xdg-open that records
// each call's arguments under opener-calls/. Removed with everything in it.
class TempHome {
 public:
  TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path config_dir() const { return root() / "config"; }
  std::filesystem::path bin_dir() const { return root() / "bin"; }
  std::filesystem::path session_file() const { return root() / ".tovira" / "session.json"; }

  void remove_opener();
  // One entry per opener start, each the list of its arguments.
  std::vector<std::vector<std::string>> opener_calls() const;

 private:
  test_support::TempDir dir_{"tovira-e2e"};
};

// The real tovira-kds started with a temp home and the given PATH; ended
// (SIGTERM, then SIGKILL) when this object goes. A GLib critical or warning
// in its standard error (GTK's, GLib's, a library's) fails the running test
// then.
class ShellProcess {
 public:
  // kNone starts it without DISPLAY, as on a machine without a screen.
  enum class DisplayAccess { kInherit, kNone };
  // `session_bus` is the address of the D-Bus session bus the program may
  // use; without one it gets an address where no bus answers, so every run
  // is on its own whatever bus the machine has.
  ShellProcess(const std::filesystem::path& binary, const TempHome& home,
               const std::string& path_env, DisplayAccess display = DisplayAccess::kInherit,
               const std::string& session_bus = {});
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Sends `signal` to the program.
  void signal(int signal);
  bool running();
  // Waits for the program to end by itself; its exit status, or nothing
  // when it still runs after `timeout` or ended by a signal.
  std::optional<int> wait_exit(std::chrono::seconds timeout);
  // What the program wrote to standard error so far.
  std::string error_output() const;
  // The lines of standard error so far where GLib reports a critical or a
  // warning.
  std::vector<std::string> glib_complaints() const;

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::filesystem::path error_file_;
  // Numbers each run's standard error file, so two runs in one home keep both.
  static inline int started_in_home_ = 0;
};

}  // namespace tovira::e2e
