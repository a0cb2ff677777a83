/*
 * Starts a private dbus-daemon with its standard output on a pipe and standard input on /dev/null,
 * and keeps the address it prints; the destructor sends it SIGTERM and reaps it.
 */
#include "e2e/support/session_bus.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>

extern char** environ;

namespace tovira::e2e {

SessionBus::SessionBus() {
  int out[2];
  // O_CLOEXEC keeps the pipe out of the daemon, apart from its dup2 copy on standard output.
  if (::pipe2(out, O_CLOEXEC) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char program[] = "dbus-daemon";
  char session[] = "--session";
  char nofork[] = "--nofork";
  char print[] = "--print-address=1";
  char* argv[] = {program, session, nofork, print, nullptr};
  if (posix_spawnp(&pid_, program, &actions, nullptr, argv, environ) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The daemon prints its address, then a newline, once it listens.
  std::array<char, 512> chunk{};
  std::string line;
  // The write end was already closed in this process, so a daemon that exits without printing
  // gives end-of-file here instead of a read that never returns.
  while (pid_ > 0 && line.find('\n') == std::string::npos) {
    const ssize_t n = ::read(out[0], chunk.data(), chunk.size());
    if (n <= 0)
      break;
    line.append(chunk.data(), static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (const auto end = line.find('\n'); end != std::string::npos)
    address_ = line.substr(0, end);
}

SessionBus::~SessionBus() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace tovira::e2e
