#include "commands/external_opener.hpp"

#include <spawn.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "commands/system_error_text.hpp"

extern char** environ;

namespace tovira::commands {

namespace {

// posix_spawnattr_t as an owned handle.
class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_)
      ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // The program ignores SIGPIPE and threads may block signals; the opener
  // should start with neither.
  int reset_signals() {
    if (!ok_)
      return ENOMEM;
    sigset_t defaults;
    sigset_t empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    if (int error = ::posix_spawnattr_setsigdefault(&attributes_, &defaults))
      return error;
    if (int error = ::posix_spawnattr_setsigmask(&attributes_, &empty))
      return error;
    return ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

}  // namespace

Result<pid_t> ExternalOpener::open(std::string_view url) {
  if (url.find('\0') != std::string_view::npos)
    return Error{system_error_text(EINVAL)};
  std::string program(kOpenerProgram);
  std::string argument(url);
  char* argv[] = {program.data(), argument.data(), nullptr};

  SpawnAttributes attributes;
  if (int error = attributes.reset_signals())
    return Error{system_error_text(error)};
  pid_t pid = 0;
  if (int error = ::posix_spawnp(&pid, program.c_str(), nullptr, attributes.get(), argv, environ)) {
    return Error{system_error_text(error)};
  }
  reaper_.adopt(pid);
  return pid;
}

}  // namespace tovira::commands
