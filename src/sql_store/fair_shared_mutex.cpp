/*
 * Each lock call queues a Waiter and blocks until grant_locked marks it granted. Every arrival and
 * every unlock runs grant_locked, which admits waiters only from the head of the queue.
 */
#include "sql_store/fair_shared_mutex.hpp"

namespace tovira::sql_store {

void FairSharedMutex::lock() {
  wait_for_turn(true);
}

void FairSharedMutex::lock_shared() {
  wait_for_turn(false);
}

void FairSharedMutex::unlock() {
  std::lock_guard guard(mutex_);
  writer_ = false;
  grant_locked();
}

void FairSharedMutex::unlock_shared() {
  std::lock_guard guard(mutex_);
  --readers_;
  grant_locked();
}

std::size_t FairSharedMutex::waiting() const {
  std::lock_guard guard(mutex_);
  return queue_.size();
}

void FairSharedMutex::wait_for_turn(bool writer) {
  std::unique_lock guard(mutex_);
  // The queue points at this stack object. grant_locked pops it in the same locked step that
  // grants it, so the queue never outlives it.
  Waiter self{writer};
  queue_.push_back(&self);
  // With nothing held, this grants the caller at once.
  grant_locked();
  turn_.wait(guard, [&self] { return self.granted; });
}

void FairSharedMutex::grant_locked() {
  bool granted_any = false;
  while (!queue_.empty()) {
    Waiter* head = queue_.front();
    // With queue R, R, W, R and nothing held, both readers enter. W stops the loop because
    // readers_ is 2, and the last R stays behind W.
    if (head->writer) {
      if (writer_ || readers_ > 0)
        break;
      writer_ = true;
    } else {
      if (writer_)
        break;
      ++readers_;
    }
    head->granted = true;
    granted_any = true;
    queue_.pop_front();
    if (head->writer)
      break;
  }
  // All waiters share one condition variable, and each checks only its own flag.
  if (granted_any)
    turn_.notify_all();
}

}  // namespace tovira::sql_store
