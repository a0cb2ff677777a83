#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tovira {
class TaskPool;
}

namespace tovira::sql_store {

// Lets jobs of one database onto the task pool only as many at a time as its
// pool has connections; the others wait in order without holding a worker,
// so a database whose connections are all busy never holds up another one.
//
// Thread safety: submit() may be called from any thread.
class DatabaseAdmission {
 public:
  DatabaseAdmission(TaskPool& tasks, std::size_t per_database);
  // Waits until every job submitted has run: a running job still hands its
  // place on afterwards.
  ~DatabaseAdmission();
  DatabaseAdmission(const DatabaseAdmission&) = delete;
  DatabaseAdmission& operator=(const DatabaseAdmission&) = delete;

  // Posts `job` now, or queues it behind the jobs of `database` already
  // admitted. A job without a database (its arguments are refused before it
  // would wait on one) is posted at once. Jobs must not throw.
  void submit(std::optional<std::string> database, std::function<void()> job);

 private:
  struct Queue {
    std::size_t running = 0;
    std::deque<std::function<void()>> waiting;
  };

  void start(std::string database, std::function<void()> job);
  // Hands the finished job's place to the next waiting one.
  void finished(const std::string& database);

  TaskPool& tasks_;
  const std::size_t per_database_;
  std::mutex mutex_;
  std::condition_variable all_done_;
  // An entry goes when nothing of its database runs or waits.
  std::unordered_map<std::string, Queue> queues_;
};

}  // namespace tovira::sql_store
