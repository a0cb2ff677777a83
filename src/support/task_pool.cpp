#include "support/task_pool.hpp"

#include <system_error>

namespace tovira {

TaskPool::TaskPool() : TaskPool(Limits{}) {}

TaskPool::TaskPool(Limits limits) : limits_(limits) {}

TaskPool::~TaskPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  all_exited_.wait(lock, [this] { return threads_ == 0; });
}

void TaskPool::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  // Every idle worker may already have been claimed by an earlier post, so
  // compare against the queue length, not just "is anyone idle".
  if (idle_ >= queue_.size()) {
    wake_.notify_one();
    return;
  }
  if (threads_ >= limits_.max_threads)
    return;
  try {
    // Detached: the destructor waits on `threads_` instead of joining, which
    // also lets idle workers retire on their own. The new worker cannot look
    // at the counts before this lock is released.
    std::thread([this] { worker_loop(); }).detach();
    ++threads_;
  } catch (const std::system_error&) {
    // The system refused a thread. The task stays queued for the workers
    // there are; with none at all it runs here, late but not lost.
    if (threads_ > 0)
      return;
    auto orphan = std::move(queue_.back());
    queue_.pop_back();
    lock.unlock();
    orphan();
  }
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void TaskPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_)
        break;
      ++idle_;
      const bool woke = wake_.wait_for(lock, limits_.idle_timeout,
                                       [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (!woke)
        break;
      continue;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // release captures before taking the lock again
    lock.lock();
  }
  --threads_;
  if (threads_ == 0)
    all_exited_.notify_all();
}

}  // namespace tovira
