#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "calls/command_registry.hpp"
#include "support/json_text.hpp"

namespace tovira {
class TaskPool;
}

namespace tovira::sql_store {

// The local SQL store behind the "sql" command group: load, execute, select
// and close. Databases live in the configuration directory ($XDG_CONFIG_HOME
// or $HOME/.config, joined with the application identifier). Every member may
// be called from any thread.
class SqlStore {
 public:
  using Clock = std::chrono::steady_clock;

  // `tasks` runs the executes and selects that admit() lets through.
  explicit SqlStore(TaskPool& tasks);
  // Shuts the store down (as shut_down).
  ~SqlStore();
  SqlStore(const SqlStore&) = delete;
  SqlStore& operator=(const SqlStore&) = delete;

  // Each binds its arguments, runs on the calling thread and answers. Waits
  // for a connection count from `since`, when the call was made.
  Answer load(const calls::Payload& args);
  Answer execute(const calls::Payload& args, Clock::time_point since = Clock::now());
  Answer select(const calls::Payload& args, Clock::time_point since = Clock::now());
  Answer close(const calls::Payload& args);

  // The database queue of the calls scheduler: executes and selects of one
  // database string take at most as many workers as its pool has
  // connections; the rest wait their turn in order without holding a worker.
  void admit(calls::Call call, calls::Handler run);

  // For exit: interrupts the statements still running (their commands fail
  // with SQLite's "interrupted" error), closes every pool and waits until each
  // is closed. A load after it fails with the closed-pool error.
  void shut_down();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovira::sql_store
