/*
 * Limits how many jobs of each named database run on the task pool at once. submit either posts a
 * job or queues it, and every posted job is wrapped so that finished runs after it. finished
 * either starts the next queued job in the freed place or removes the database's entry. The
 * destructor blocks until the map is empty.
 */
#include "sql_store/database_admission.hpp"

#include "support/task_pool.hpp"

namespace tovira::sql_store {

DatabaseAdmission::DatabaseAdmission(TaskPool& tasks, std::size_t per_database)
    : tasks_(tasks), per_database_(per_database) {}

DatabaseAdmission::~DatabaseAdmission() {
  std::unique_lock lock(mutex_);
  all_done_.wait(lock, [this] { return queues_.empty(); });
}

void DatabaseAdmission::submit(std::optional<std::string> database, std::function<void()> job) {
  if (!database) {
    tasks_.post(std::move(job));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    Queue& queue = queues_[*database];
    // With per_database_ of 2 and two jobs running, a third job joins the deque and holds no
    // worker.
    if (queue.running == per_database_) {
      queue.waiting.push_back(std::move(job));
      return;
    }
    ++queue.running;
  }
  // The place was counted under the lock, so finished always finds this entry; posting happens
  // outside the lock.
  start(std::move(*database), std::move(job));
}

void DatabaseAdmission::start(std::string database, std::function<void()> job) {
  tasks_.post([this, database = std::move(database), job = std::move(job)] {
    job();
    finished(database);
  });
}

void DatabaseAdmission::finished(const std::string& database) {
  std::function<void()> next;
  {
    std::lock_guard lock(mutex_);
    const auto found = queues_.find(database);
    Queue& queue = found->second;
    if (queue.waiting.empty()) {
      // The entry goes only when nothing runs or waits, so a later submit starts from a fresh
      // count.
      if (--queue.running == 0) {
        queues_.erase(found);
        if (queues_.empty()) {
          all_done_.notify_all();
        }
      }
      return;
    }
    next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
  }
  // The place passes straight to the next job, so `running` stays.
  start(database, std::move(next));
}

}  // namespace tovira::sql_store
