#include "shell/decode_slots.hpp"

namespace tovira::shell {

void DecodeSlots::run(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (free_ == 0) {
      waiting_.push_back(std::move(job));
      return;
    }
    --free_;
  }
  for (;;) {
    job();
    // Release the finished job's captures (its pixels) before the next runs.
    job = nullptr;
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      ++free_;
      return;
    }
    // The slot passes straight to the next job, so `free_` stays.
    job = std::move(waiting_.front());
    waiting_.pop_front();
  }
}

}  // namespace tovira::shell
