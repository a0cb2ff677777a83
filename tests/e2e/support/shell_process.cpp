/*
 * Sets up a throwaway home for one run of tovira-kds, then starts, watches and ends the program in
 * it. TempHome creates config/ and bin/, writes a recording xdg-open script into bin/, and later
 * reads back what that script left under opener-calls/. ShellProcess builds the child's
 * environment from the test's own, replacing the home, PATH and bus entries. It spawns the binary
 * with standard error sent to a numbered file in the home and reaps it through running(). Its
 * destructor ends the program and only then scans that file for GLib criticals and warnings,
 * failing the current test once for each.
 */
#include "e2e/support/shell_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

// The test's own environment, which the ShellProcess constructor copies except for the entries it
// replaces.
extern char** environ;

namespace tovira::e2e {
namespace {

// Records its arguments NUL-separated; the rename makes each record appear whole.
constexpr const char* kFakeOpener = R"sh(#!/bin/sh
dir="$HOME/opener-calls"
mkdir -p "$dir"
tmp="$dir/.$$"
: > "$tmp"
for arg in "$@"; do printf '%s\0' "$arg" >> "$tmp"; done
mv "$tmp" "$dir/$$"
)sh";

// GLib's default log writer: "(program:pid): Domain-CRITICAL **: time: text",
// the domain and its dash left out for messages without one. Anchored at the
// start, so a page's console text forwarded by the program cannot pose as one.
bool is_glib_complaint(const std::string& line) {
  // Compiled once, on first use. A matching line: "(tovira-kds:4242): Gtk-WARNING **:
  // 10:00:00.000: text"; the same text with anything before the opening parenthesis does not
  // match.
  static const std::regex kComplaint(
      R"(^\([^()\s]+:[0-9]+\): ([A-Za-z0-9_.-]+-)?(CRITICAL|WARNING) \*\*: )");
  return std::regex_search(line, kComplaint);
}

// A file that cannot be opened reads as an empty string, so a run whose standard error file was
// never created reports no complaints.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// owner_all sets the execute bit the program needs to run the script when it finds it on PATH, and
// clears every other permission bit.
TempHome::TempHome() {
  std::filesystem::create_directories(config_dir());
  std::filesystem::create_directories(bin_dir());
  const auto opener = bin_dir() / "xdg-open";
  std::ofstream(opener) << kFakeOpener;
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
}

// Only the script goes; records it already wrote stay under opener-calls/.
void TempHome::remove_opener() {
  std::filesystem::remove(bin_dir() / "xdg-open");
}

// Dot-prefixed files are records the script is still writing, so only renamed, complete ones are
// parsed. Records come in directory order, not necessarily in the order the opener ran.
std::vector<std::vector<std::string>> TempHome::opener_calls() const {
  std::vector<std::vector<std::string>> calls;
  const auto dir = root() / "opener-calls";
  if (!std::filesystem::is_directory(dir))
    return calls;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("."))
      continue;
    const std::string text = read_all(entry.path());
    std::vector<std::string> args;
    // Each argument ends with a NUL, so "x\0y\0" gives {"x", "y"}; start steps past the last NUL
    // and ends the loop without adding an empty argument.
    for (std::size_t start = 0; start < text.size();) {
      const auto end = text.find('\0', start);
      args.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    calls.push_back(std::move(args));
  }
  return calls;
}

// The counter is static and bumped before spawning, so every ShellProcess in the test binary gets
// a new file name, even one whose start fails.
ShellProcess::ShellProcess(const std::filesystem::path& binary, const TempHome& home,
                           const std::string& path_env, DisplayAccess display,
                           const std::string& session_bus)
    : error_file_(home.root() / ("stderr-" + std::to_string(++started_in_home_) + ".txt")) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view item(*entry);
    // Inherited values for names set below are dropped first, so the child never sees two entries
    // for one name.
    if (item.starts_with("HOME=") || item.starts_with("XDG_CONFIG_HOME=") ||
        item.starts_with("PATH=") || item.starts_with("DBUS_SESSION_BUS_ADDRESS=") ||
        item.starts_with("NO_AT_BRIDGE=") ||
        (display == DisplayAccess::kNone &&
         (item.starts_with("DISPLAY=") || item.starts_with("WAYLAND_DISPLAY=")))) {
      continue;
    }
    env.emplace_back(item);
  }
  env.push_back("HOME=" + home.root().string());
  env.push_back("XDG_CONFIG_HOME=" + home.config_dir().string());
  env.push_back("PATH=" + path_env);
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" +
                (session_bus.empty() ? "unix:path=" + (home.root() / "no-session-bus").string()
                                     : session_bus));
  // The test's private bus has no accessibility service, which a minimal
  // system lacks too; GTK's bridge to it would only warn that it is missing.
  env.push_back("NO_AT_BRIDGE=1");
  // In sanitizer builds, what the UI libraries keep or race on is not ours.
  if (std::getenv("LSAN_OPTIONS") == nullptr) {
    // Only when the caller set no options of its own, so a run with custom sanitizer settings
    // keeps them.
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + TOVIRA_E2E_LSAN_SUPPRESSIONS +
                  ":print_suppressions=0");
  }
  if (std::getenv("TSAN_OPTIONS") == nullptr) {
    env.push_back(std::string("TSAN_OPTIONS=suppressions=") + TOVIRA_E2E_TSAN_SUPPRESSIONS);
  }
  // envp points into the strings held by env, which must stay unchanged until posix_spawn has
  // returned.
  std::vector<char*> envp;
  for (auto& item : env)
    envp.push_back(item.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin reads /dev/null, so the program gets end of file at once; standard output stays shared
  // with the test.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string program = binary.string();
  char* argv[] = {program.data(), nullptr};
  // On failure pid_ is -1, so running() is false, signal() does nothing and wait_exit() gives
  // nothing.
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

void ShellProcess::signal(int signal) {
  if (running())
    ::kill(pid_, signal);
}

// reaped_ latches after the first successful waitpid, so a finished child is never waited on again
// and status_ keeps its status.
bool ShellProcess::running() {
  if (pid_ < 0 || reaped_)
    return false;
  if (::waitpid(pid_, &status_, WNOHANG) == pid_)
    reaped_ = true;
  return !reaped_;
}

std::optional<int> ShellProcess::wait_exit(std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Also reached when the child never started; a death by signal gives nothing, and only a normal
  // exit gives its code.
  if (!reaped_ || !WIFEXITED(status_))
    return std::nullopt;
  return WEXITSTATUS(status_);
}

// After SIGTERM it checks 50 times, 100 ms apart, for about five seconds in all, before SIGKILL
// and a blocking wait.
ShellProcess::~ShellProcess() {
  if (running()) {
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
  }
  // Checked once the program has ended, so what it says on its way out
  // counts too.
  for (const auto& complaint : glib_complaints())
    ADD_FAILURE() << "tovira-kds complained on standard error: " << complaint;
}

std::string ShellProcess::error_output() const {
  return read_all(error_file_);
}

// Rereads the whole file on each call, so it also sees lines written since the last call.
std::vector<std::string> ShellProcess::glib_complaints() const {
  std::vector<std::string> complaints;
  std::istringstream lines(error_output());
  for (std::string line; std::getline(lines, line);) {
    if (is_glib_complaint(line))
      complaints.push_back(line);
  }
  return complaints;
}

}  // namespace tovira::e2e
