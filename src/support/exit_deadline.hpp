#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tovira {

// A limit on how long the program's exit may take. Closing waits on other
// threads (a printer job, a database, the hub), and one of them may be stuck;
// past the limit the process ends anyway, with one line on standard error.
//
// Thread safety: start() once, from one thread; the destructor must not run
// on a thread the exit waits for.
class ExitDeadline {
 public:
  ExitDeadline() = default;
  // Keeps the process alive: the exit finished in time.
  ~ExitDeadline();
  ExitDeadline(const ExitDeadline&) = delete;
  ExitDeadline& operator=(const ExitDeadline&) = delete;

  // From now on, ends the process with `status` and `message` on standard
  // error if this object still exists after `limit`.
  void start(std::chrono::milliseconds limit, int status, std::string message);

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread watch_;
};

}  // namespace tovira
