#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace tovira::sql_store {

// A reader-writer lock that serves waiters in arrival order: a writer that is
// waiting blocks every reader that arrives after it, so a load is never starved
// by a stream of queries, and readers queued before it are not overtaken.
// Consecutive readers at the head of the queue are let in together.
//
// Usable with std::unique_lock and std::shared_lock. Any thread.
class FairSharedMutex {
 public:
  FairSharedMutex() = default;
  FairSharedMutex(const FairSharedMutex&) = delete;
  FairSharedMutex& operator=(const FairSharedMutex&) = delete;

  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

  // Threads waiting for their turn (for tests that need a known queue).
  std::size_t waiting() const;

 private:
  struct Waiter {
    bool writer;
    bool granted = false;
  };

  void wait_for_turn(bool writer);
  // Lets in the waiters at the head of the queue that may run now.
  void grant_locked();

  mutable std::mutex mutex_;
  std::condition_variable turn_;
  std::deque<Waiter*> queue_;
  int readers_ = 0;
  bool writer_ = false;
};

}  // namespace tovira::sql_store
