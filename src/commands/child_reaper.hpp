#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace tovira::commands {

// Collects the exit status of child processes that nobody waits for, so that
// they do not stay behind as zombies. It waits only for the pids it was given,
// never for "any child": other parts of the program (and libraries) may wait
// for children of their own, and no SIGCHLD handler is installed.
//
// Thread safety: every member may be called from any thread.
class ChildReaper {
 public:
  ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;
  // Children still running then are left to the system when the process ends.
  ~ChildReaper();

  void adopt(pid_t pid);

  // Children adopted and not yet collected.
  std::size_t outstanding() const;

 private:
  void loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<pid_t> children_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tovira::commands
