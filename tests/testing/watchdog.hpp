#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tovira::test_support {

// Runs `rescue` on a thread of its own when disarm() has not been called
// within `patience`: it unblocks a test whose code under test hangs, so that
// the test ends, and fails on rescued(), instead of hanging the suite.
class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds patience, std::function<void()> rescue);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Stops watching and waits for a rescue under way to finish.
  void disarm();
  bool rescued() const { return rescued_.load(); }

 private:
  std::mutex mutex_;
  std::condition_variable disarmed_changed_;
  bool disarmed_ = false;
  std::atomic<bool> rescued_{false};
  std::thread thread_;
};

}  // namespace tovira::test_support
