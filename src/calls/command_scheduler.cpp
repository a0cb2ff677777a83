#include "calls/command_scheduler.hpp"

#include "support/task_pool.hpp"

namespace tovira::calls {

CommandScheduler::CommandScheduler(TaskPool& tasks) : tasks_(tasks) {}

CommandScheduler::~CommandScheduler() {
  std::unique_lock lock(mutex_);
  all_finished_.wait(lock, [this] { return in_flight_ == 0; });
}

void CommandScheduler::set_database_queue(Executor executor) {
  database_queue_ = std::move(executor);
}

Handler CommandScheduler::tracked(const Handler& run) {
  {
    std::lock_guard lock(mutex_);
    ++in_flight_;
  }
  // Rows outlive the scheduler's threads, so the handler is held by reference.
  return [this, &run](Call call) {
    run(std::move(call));
    finished_one();
  };
}

void CommandScheduler::finished_one() {
  std::lock_guard lock(mutex_);
  if (--in_flight_ == 0) {
    all_finished_.notify_all();
  }
}

void CommandScheduler::submit(const CommandRow& row, Call call) {
  switch (row.runs_on) {
    case RunsOn::ui_thread_in_command_order:
      // Only this thread adds work, so an idle command thread stays idle
      // until this call has answered: call order is kept.
      if (!command_thread_.idle()) {
        break;
      }
      [[fallthrough]];
    case RunsOn::ui_thread:
      row.run(std::move(call));
      return;
    case RunsOn::command_thread:
      break;
    case RunsOn::task_pool:
      tasks_.post(
          [run = tracked(row.run), call = std::move(call)]() mutable { run(std::move(call)); });
      return;
    case RunsOn::database_queue:
      if (database_queue_) {
        database_queue_(std::move(call), tracked(row.run));
      } else {
        tasks_.post(
            [run = tracked(row.run), call = std::move(call)]() mutable { run(std::move(call)); });
      }
      return;
  }
  command_thread_.post(
      [run = tracked(row.run), call = std::move(call)]() mutable { run(std::move(call)); });
}

}  // namespace tovira::calls
