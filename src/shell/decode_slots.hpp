#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tovira::shell {

// Lets at most `slots` image reads and decodes run at once, so that calls
// made together cannot add their pixel buffers up. A job that finds every
// slot taken waits in order without holding its thread: the thread that
// finishes a job runs the next waiting one before it returns.
//
// Thread safety: run() may be called from any thread. Jobs must not throw.
class DecodeSlots {
 public:
  explicit DecodeSlots(std::size_t slots) : free_(slots) {}
  DecodeSlots(const DecodeSlots&) = delete;
  DecodeSlots& operator=(const DecodeSlots&) = delete;

  // Runs `job` on this thread when a slot is free, then any jobs that queued
  // meanwhile; otherwise queues it and returns at once.
  void run(std::function<void()> job);

 private:
  std::mutex mutex_;
  std::size_t free_;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace tovira::shell
