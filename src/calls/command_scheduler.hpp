#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "calls/command_registry.hpp"
#include "support/serial_executor.hpp"

namespace tovira {
class TaskPool;
}

namespace tovira::calls {

// Runs each call where its row says: inline, on the command thread, on the
// task pool or in a database's queue. Owns the command thread.
class CommandScheduler {
 public:
  // A place of its own that runs `run(call)` later, on any thread.
  using Executor = std::function<void(Call call, Handler run)>;

  explicit CommandScheduler(TaskPool& tasks);
  // Runs what the command thread has queued, then waits until every call
  // handed to another thread has run.
  ~CommandScheduler();
  CommandScheduler(const CommandScheduler&) = delete;
  CommandScheduler& operator=(const CommandScheduler&) = delete;

  // Assembly only. Without one, database-queue calls go straight to the pool.
  void set_database_queue(Executor executor);

  // UI thread, in call order.
  void submit(const CommandRow& row, Call call);

 private:
  // Wraps `run` so the destructor can wait for it.
  Handler tracked(const Handler& run);
  void finished_one();

  TaskPool& tasks_;
  Executor database_queue_;
  std::mutex mutex_;
  std::condition_variable all_finished_;
  std::size_t in_flight_ = 0;
  // Declared last: drained first, while everything above still exists.
  SerialExecutor command_thread_;
};

}  // namespace tovira::calls
