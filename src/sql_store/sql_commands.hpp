#pragma once

namespace tovira::calls {
class CommandRegistry;
}

namespace tovira::sql_store {

class SqlStore;

// The "sql" group's rows. `store` must outlive every call routed to them.
void register_sql_commands(calls::CommandRegistry& registry, SqlStore& store);

}  // namespace tovira::sql_store
