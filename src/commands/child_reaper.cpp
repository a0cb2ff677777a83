#include "commands/child_reaper.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tovira::commands {

namespace {

// How often running children are checked. Openers usually hand the link on
// and end within a second, so a zombie lives at most this long after that.
constexpr std::chrono::milliseconds kPollInterval{100};

// True when `pid` has ended and was collected (or is no child of ours).
bool collected(pid_t pid) {
  for (;;) {
    const pid_t result = ::waitpid(pid, nullptr, WNOHANG);
    if (result == 0)
      return false;
    if (result < 0 && errno == EINTR)
      continue;
    return true;
  }
}

}  // namespace

ChildReaper::ChildReaper() : thread_([this] { loop(); }) {}

ChildReaper::~ChildReaper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ChildReaper::adopt(pid_t pid) {
  {
    std::lock_guard lock(mutex_);
    children_.push_back(pid);
  }
  wake_.notify_one();
}

std::size_t ChildReaper::outstanding() const {
  std::lock_guard lock(mutex_);
  return children_.size();
}

void ChildReaper::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (children_.empty()) {
      wake_.wait(lock, [this] { return stopping_ || !children_.empty(); });
      continue;
    }
    std::erase_if(children_, collected);
    wake_.wait_for(lock, kPollInterval, [this] { return stopping_; });
  }
}

}  // namespace tovira::commands
