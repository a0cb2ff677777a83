#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tovira {

// Runs tasks on worker threads that are started on demand. A task that blocks
// (waiting for a database connection, say) never holds up the others: when no
// worker is idle a new one is started, up to `max_threads`; beyond that, tasks
// queue in arrival order. Workers that stay idle for `idle_timeout` end.
//
// Thread safety: every member may be called from any thread, except that the
// destructor must not run on one of the pool's own workers.
class TaskPool {
 public:
  struct Limits {
    std::size_t max_threads = 256;
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(30);
  };

  TaskPool();
  explicit TaskPool(Limits limits);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Runs every task already posted, then joins the workers.
  ~TaskPool();

  // Never throws for want of threads: when the system refuses one and the
  // pool has no worker at all, the task runs on the calling thread.
  void post(std::function<void()> task);

  // Workers alive at this moment (for tests and benchmarks).
  std::size_t thread_count() const;

 private:
  void worker_loop();

  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable all_exited_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tovira
