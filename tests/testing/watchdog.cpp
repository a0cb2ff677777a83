/*
 * The watcher thread waits on the condition variable for disarmed_, up to patience; on timeout it
 * sets rescued_ and runs rescue with the mutex released. disarm() joins that thread, so a second
 * disarm() finds it unjoinable.
 */
#include "testing/watchdog.hpp"

namespace tovira::test_support {

Watchdog::Watchdog(std::chrono::milliseconds patience, std::function<void()> rescue)
    : thread_([this, patience, rescue = std::move(rescue)] {
        std::unique_lock lock(mutex_);
        if (!disarmed_changed_.wait_for(lock, patience, [this] { return disarmed_; })) {
          rescued_ = true;
          lock.unlock();
          rescue();
        }
      }) {}

Watchdog::~Watchdog() {
  disarm();
}

void Watchdog::disarm() {
  {
    std::lock_guard lock(mutex_);
    disarmed_ = true;
  }
  disarmed_changed_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

}  // namespace tovira::test_support
