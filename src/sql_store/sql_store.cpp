#include "sql_store/sql_store.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "calls/argument_reader.hpp"
#include "sql_store/connection.hpp"
#include "sql_store/connection_options.hpp"
#include "sql_store/database_admission.hpp"
#include "sql_store/database_pool.hpp"
#include "sql_store/database_registry.hpp"
#include "sql_store/database_string.hpp"
#include "sql_store/load_settings.hpp"
#include "sql_store/parameter_binding.hpp"
#include "sql_store/query_runner.hpp"
#include "sql_store/store_errors.hpp"
#include "support/json_writer.hpp"

namespace tovira::sql_store {

namespace {

using calls::ArgumentReader;
using calls::Payload;
using Clock = SqlStore::Clock;

// Commands of one database let onto the task pool at once: as many as its pool
// has connections, so the others wait without holding a thread.
constexpr std::size_t kAdmittedPerDatabase = PoolSettings{}.max_connections;

// An in-memory database always exists; a file exists when anything (even a
// directory) is found under its name.
bool database_exists(const ConnectionOptions& options) {
  if (options.in_memory)
    return true;
  if (options.file_name.find('\0') != std::string::npos)
    return false;
  std::error_code failure;
  const auto status = std::filesystem::symlink_status(options.file_name, failure);
  if (status.type() == std::filesystem::file_type::not_found)
    return false;
  // Any other failure (no permission to look, say) is left to the open, which
  // reports it in SQLite's words.
  return true;
}

Status create_database(const ConnectionOptions& options) {
  TRY(Connection::open(options, Creation::CreateInWal));
  return ok_status();
}

struct Query {
  std::string db;
  std::string text;
  std::vector<BoundValue> arguments;
};

Result<Query> read_query(const ArgumentReader& args) {
  auto db = TRY(args.required_string("db"));
  auto text = TRY(args.required_string("query"));
  const auto* values = TRY(args.required_array("values"));
  return Query{std::move(db), std::move(text), bound_values(*values)};
}

// The database an execute or select will wait on, when its arguments are
// well-formed enough to reach one; commands that will fail on their
// arguments are not held back.
std::optional<std::string> database_waited_on(const Payload& payload) {
  const auto* args = std::get_if<nlohmann::json>(&payload);
  if (args == nullptr || !args->is_object())
    return std::nullopt;
  const auto db = args->find("db");
  const auto query = args->find("query");
  const auto values = args->find("values");
  if (db == args->end() || !db->is_string() || query == args->end() || !query->is_string() ||
      values == args->end() || !values->is_array()) {
    return std::nullopt;
  }
  return db->get<std::string>();
}

}  // namespace

struct SqlStore::Impl {
  explicit Impl(TaskPool& tasks) : admission(tasks, kAdmittedPerDatabase) {}

  // Nothing may escape a command: an exception here (out of memory, say)
  // becomes its error.
  template <class Work>
  static Answer guarded(Work&& work) {
    try {
      return std::forward<Work>(work)();
    } catch (const std::exception& failure) {
      return Error{std::string("error communicating with database: ") + failure.what()};
    }
  }

  Answer load(const Payload& payload);
  Answer execute(const Payload& payload, Clock::time_point since);
  Answer select(const Payload& payload, Clock::time_point since);
  Answer close(const Payload& payload);
  void shut_down();

  // Runs `work` on a connection of the query's database. The registry stays
  // held shared until `work` returns, so a load cannot replace the pool under it.
  template <class Work>
  Answer with_connection(const Query& query, Clock::time_point since, Work&& work) {
    const auto reader = registry.read();
    DatabasePool* pool = reader.find(query.db);
    if (pool == nullptr)
      return errors::not_loaded(query.db);
    auto connection = TRY(pool->acquire(since));
    return std::forward<Work>(work)(*connection);
  }

  DatabaseRegistry registry;
  DatabaseAdmission admission;
};

Answer SqlStore::Impl::load(const Payload& payload) {
  const ArgumentReader args("load", payload);
  const auto db = TRY(args.required_string("db"));
  const auto settings = TRY(read_load_settings(args));

  const auto auto_create = settings.auto_create ? AutoCreate::Yes : AutoCreate::No;
  const auto connection = TRY(resolve_database_string(db, auto_create));
  // A parse failure fails the load either way: a creation would meet it too.
  auto options = TRY(parse_connection_string(connection));

  if (!database_exists(options)) {
    if (auto_create == AutoCreate::No)
      return errors::does_not_exist(db);
    TRY(create_database(options));
  }

  auto pool = TRY(DatabasePool::open(std::move(options)));
  // The replaced pool has no users: they all held the registry shared, and the
  // insert waited for them.
  if (const auto replaced = TRY(registry.insert(db, std::move(pool))))
    replaced->close();

  return JsonText{json_string(db)};
}

Answer SqlStore::Impl::execute(const Payload& payload, Clock::time_point since) {
  const auto query = TRY(read_query(ArgumentReader("execute", payload)));
  return with_connection(query, since, [&](Connection& connection) -> Answer {
    const auto outcome = TRY(run_execute(connection, query.text, query.arguments));
    JsonWriter answer;
    answer.begin_array().number(outcome.rows_affected).number(outcome.last_insert_id).end_array();
    return JsonText{answer.take()};
  });
}

Answer SqlStore::Impl::select(const Payload& payload, Clock::time_point since) {
  const auto query = TRY(read_query(ArgumentReader("select", payload)));
  return with_connection(query, since, [&](Connection& connection) -> Answer {
    JsonText answer;
    TRY(run_select(connection, query.text, query.arguments, answer.text));
    return answer;
  });
}

Answer SqlStore::Impl::close(const Payload& payload) {
  const ArgumentReader args("close", payload);
  const auto db = TRY(args.optional_string("db"));
  const auto reader = registry.read();
  const std::vector<std::string> names = db ? std::vector<std::string>{*db} : reader.names();
  for (const auto& name : names) {
    DatabasePool* pool = reader.find(name);
    if (pool == nullptr)
      return errors::not_loaded(name);
    pool->close();
  }
  return JsonText{"true"};
}

void SqlStore::Impl::shut_down() {
  for (const auto& pool : registry.shut_down())
    pool->close(RunningStatements::interrupt);
}

SqlStore::SqlStore(TaskPool& tasks) : impl_(std::make_unique<Impl>(tasks)) {}

SqlStore::~SqlStore() {
  shut_down();
}

Answer SqlStore::load(const Payload& args) {
  return Impl::guarded([&] { return impl_->load(args); });
}

Answer SqlStore::execute(const Payload& args, Clock::time_point since) {
  return Impl::guarded([&] { return impl_->execute(args, since); });
}

Answer SqlStore::select(const Payload& args, Clock::time_point since) {
  return Impl::guarded([&] { return impl_->select(args, since); });
}

Answer SqlStore::close(const Payload& args) {
  return Impl::guarded([&] { return impl_->close(args); });
}

void SqlStore::admit(calls::Call call, calls::Handler run) {
  auto db = database_waited_on(call.payload);
  impl_->admission.submit(std::move(db), [call = std::move(call), run = std::move(run)]() mutable {
    run(std::move(call));
  });
}

void SqlStore::shut_down() {
  impl_->shut_down();
}

}  // namespace tovira::sql_store
