#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "commands/argument_binding.hpp"
#include "support/json_text.hpp"

namespace tovira {
class TaskPool;
}

namespace tovira::sql_store {

// The "sql" command group: load, execute, select and close, each run as a task
// on the task pool. Databases live in the configuration directory
// ($XDG_CONFIG_HOME or $HOME/.config, joined with the application identifier).
class SqlStore {
 public:
  using Reply = std::function<void(Answer)>;

  explicit SqlStore(TaskPool& tasks);
  // Closes every pool and waits for them (as close_all).
  ~SqlStore();
  SqlStore(const SqlStore&) = delete;
  SqlStore& operator=(const SqlStore&) = delete;

  // Any thread. `command` is the bare name ("load", not "plugin:sql|load").
  // Returns false, without calling `reply`, for any other name; otherwise
  // `reply` is called exactly once, on a task pool worker. Executes and selects
  // of one database string take at most as many workers as its pool has
  // connections; the rest wait their turn in order without holding a worker,
  // and their wait for a connection counts from here.
  bool dispatch(std::string_view command, commands::Payload payload, Reply reply);

  // Synchronous forms, on the calling thread.
  Answer load(const commands::Payload& args);
  Answer execute(const commands::Payload& args);
  Answer select(const commands::Payload& args);
  Answer close(const commands::Payload& args);

  // Closes every registered pool and waits until each is closed. For exit.
  void close_all();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovira::sql_store
