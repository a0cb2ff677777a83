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
  int configure() {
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
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;  // only what SpawnFileActions lets through
#endif
    return ::posix_spawnattr_setflags(&attributes_, flags);
  }

  const posix_spawnattr_t* get() const {
    return &attributes_;
  }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// posix_spawn_file_actions_t as an owned handle. The opener may start a
// browser that outlives the program: it must not inherit descriptors beyond
// standard input and outputs, or a listening socket such as the hub's would
// stay bound after the program ends and the next start could not bind it.
class SpawnFileActions {
 public:
  SpawnFileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnFileActions() {
    if (ok_)
      ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  int configure() {
    if (!ok_)
      return ENOMEM;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#elif defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
    for (int fd = 0; fd < 3; ++fd) {
      if (int error = ::posix_spawn_file_actions_addinherit_np(&actions_, fd))
        return error;
    }
    return 0;
#else
#error "the opener would inherit every descriptor here: add this system's close-from action"
#endif
  }

  const posix_spawn_file_actions_t* get() const {
    return &actions_;
  }

 private:
  posix_spawn_file_actions_t actions_{};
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
  SpawnFileActions file_actions;
  if (int error = attributes.configure())
    return Error{system_error_text(error)};
  if (int error = file_actions.configure())
    return Error{system_error_text(error)};
  pid_t pid = 0;
  if (int error = ::posix_spawnp(&pid, program.c_str(), file_actions.get(), attributes.get(), argv,
                                 environ)) {
    return Error{system_error_text(error)};
  }
  reaper_.adopt(pid);
  return pid;
}

}  // namespace tovira::commands
