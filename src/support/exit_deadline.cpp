#include "support/exit_deadline.hpp"

#include <unistd.h>

#include <cstdlib>

namespace tovira {

void ExitDeadline::start(std::chrono::milliseconds limit, int status, std::string message) {
  message += '\n';
  watch_ = std::thread([this, limit, status, message = std::move(message)] {
    std::unique_lock lock(mutex_);
    if (finished_.wait_for(lock, limit, [this] { return done_; }))
      return;
    // Nothing that could wait on a stuck thread: no destructors, no exit
    // handlers, no buffered output.
    // A failed write changes nothing: the process ends all the same.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    std::_Exit(status);
  });
}

ExitDeadline::~ExitDeadline() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  finished_.notify_all();
  if (watch_.joinable())
    watch_.join();
}

}  // namespace tovira
