#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tovira {

// One thread that runs jobs one at a time, in the order they were posted.
// Jobs must not throw.
//
// Thread safety: post() and idle() may be called from any thread; idle() is
// exact only for the thread that posts (nothing else can add work behind it).
class SerialExecutor {
 public:
  SerialExecutor();
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;
  // Runs every job already posted, then joins the thread. Must not run on it.
  ~SerialExecutor();

  void post(std::function<void()> job);

  // True when no job is queued or running.
  bool idle() const { return outstanding_.load() == 0; }

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  // Queued plus running; drops only after a job has returned.
  std::atomic<std::size_t> outstanding_{0};
  std::thread thread_;
};

}  // namespace tovira
