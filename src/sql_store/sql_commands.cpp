#include "sql_store/sql_commands.hpp"

#include "calls/command_registry.hpp"
#include "sql_store/sql_store.hpp"

namespace tovira::sql_store {

void register_sql_commands(calls::CommandRegistry& registry, SqlStore& store) {
  using calls::answering;
  using calls::Call;
  using calls::RunsOn;
  const auto name = [](std::string_view command) {
    return calls::group_command_name("sql", command);
  };
  // Execute has no row: pages may read a database but not change it through
  // the group, and a command nobody may call must not be reachable at all.
  registry.add({name("load"), RunsOn::task_pool,
                answering([&store](const Call& call) { return store.load(call.payload); })});
  registry.add({name("select"), RunsOn::database_queue, answering([&store](const Call& call) {
                  return store.select(call.payload, call.submitted);
                })});
  registry.add({name("close"), RunsOn::task_pool,
                answering([&store](const Call& call) { return store.close(call.payload); })});
}

}  // namespace tovira::sql_store
