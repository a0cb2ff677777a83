#include "sql_store/sql_store.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "sql_store/connection.hpp"
#include "sql_store/connection_options.hpp"
#include "sql_store/database_pool.hpp"
#include "sql_store/database_registry.hpp"
#include "sql_store/database_string.hpp"
#include "sql_store/json_writer.hpp"
#include "sql_store/load_settings.hpp"
#include "sql_store/parameter_binding.hpp"
#include "sql_store/query_runner.hpp"
#include "sql_store/store_errors.hpp"
#include "support/task_pool.hpp"

namespace tovira::sql_store {

namespace {

using commands::ArgumentReader;
using commands::Payload;
using std::chrono::steady_clock;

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
  auto created = Connection::open(options, Creation::CreateInWal);
  if (!created)
    return Error{created.error()};
  return ok_status();
}

struct Query {
  std::string db;
  std::string text;
  std::vector<BoundValue> arguments;
};

Result<Query> read_query(const ArgumentReader& args) {
  auto db = args.required_string("db");
  if (!db)
    return Error{db.error()};
  auto text = args.required_string("query");
  if (!text)
    return Error{text.error()};
  auto values = args.required_array("values");
  if (!values)
    return Error{values.error()};
  return Query{std::move(db).value(), std::move(text).value(), bound_values(*values.value())};
}

// The database an execute or select will wait on, when its arguments are
// well-formed enough to reach one; commands that will fail on their
// arguments are not held back.
std::optional<std::string> database_waited_on(std::string_view command, const Payload& payload) {
  if (command != "execute" && command != "select")
    return std::nullopt;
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
  explicit Impl(TaskPool& pool) : tasks(pool) {}

  // `since` is when the command was submitted; its wait for a connection
  // counts from there.
  Answer run(std::string_view command, const Payload& payload,
             steady_clock::time_point since = steady_clock::now());
  Answer load(const Payload& payload);
  Answer execute(const Payload& payload, steady_clock::time_point since);
  Answer select(const Payload& payload, steady_clock::time_point since);
  Answer close(const Payload& payload);
  void close_all();

  struct Command {
    std::string name;
    Payload payload;
    Reply reply;
    steady_clock::time_point since;
  };
  // Posts a command that has been counted in flight.
  void post(Command command);
  // Posts a command of database `db` now, or queues it behind the ones of `db`
  // already admitted.
  void admit(const std::string& db, Command command);
  // Posts an admitted command of `db`.
  void start(std::string db, Command command);
  // Lets the next queued command of `db` take the finished one's place.
  void finished(const std::string& db);
  void leave_flight();

  // Runs `work` on a connection of the query's database. The registry stays
  // held shared until `work` returns, so a load cannot replace the pool under it.
  template <class Work>
  Answer with_connection(const Query& query, steady_clock::time_point since, Work&& work) {
    const auto reader = registry.read();
    DatabasePool* pool = reader.find(query.db);
    if (pool == nullptr)
      return errors::not_loaded(query.db);
    auto connection = pool->acquire(since);
    if (!connection)
      return Error{connection.error()};
    return std::forward<Work>(work)(*connection.value());
  }

  TaskPool& tasks;
  DatabaseRegistry registry;

  // Commands posted and not yet answered; the destructor waits for them.
  std::mutex in_flight_mutex;
  std::condition_variable in_flight_done;
  std::size_t in_flight = 0;

  // Per database string: commands admitted and not finished, and the ones
  // waiting for admission, oldest first. An entry goes when both are empty.
  struct Admission {
    std::size_t running = 0;
    std::deque<Command> waiting;
  };
  std::mutex admission_mutex;
  std::unordered_map<std::string, Admission> admissions;
};

Answer SqlStore::Impl::run(std::string_view command, const Payload& payload,
                           steady_clock::time_point since) {
  // Nothing may escape a task: an exception here (out of memory, say) becomes
  // the command's error.
  try {
    if (command == "load")
      return load(payload);
    if (command == "execute")
      return execute(payload, since);
    if (command == "select")
      return select(payload, since);
    return close(payload);
  } catch (const std::exception& failure) {
    return Error{std::string("error communicating with database: ") + failure.what()};
  }
}

Answer SqlStore::Impl::load(const Payload& payload) {
  const ArgumentReader args("load", payload);
  auto db = args.required_string("db");
  if (!db)
    return Error{db.error()};
  auto settings = read_load_settings(args);
  if (!settings)
    return Error{settings.error()};

  const auto auto_create = settings.value().auto_create ? AutoCreate::Yes : AutoCreate::No;
  auto connection = resolve_database_string(db.value(), auto_create);
  if (!connection)
    return Error{connection.error()};
  // A parse failure fails the load either way: a creation would meet it too.
  auto options = parse_connection_string(connection.value());
  if (!options)
    return Error{options.error()};

  if (!database_exists(options.value())) {
    if (auto_create == AutoCreate::No)
      return errors::does_not_exist(db.value());
    if (auto created = create_database(options.value()); !created) {
      return Error{created.error()};
    }
  }

  auto pool = DatabasePool::open(std::move(options).value());
  if (!pool)
    return Error{pool.error()};
  // The replaced pool has no users: they all held the registry shared, and the
  // insert waited for them.
  if (auto replaced = registry.insert(db.value(), std::move(pool).value()))
    replaced->close();

  JsonText answer;
  json_writer::append_string(answer.text, db.value());
  return answer;
}

Answer SqlStore::Impl::execute(const Payload& payload, steady_clock::time_point since) {
  auto query = read_query(ArgumentReader("execute", payload));
  if (!query)
    return Error{query.error()};
  return with_connection(query.value(), since, [&](Connection& connection) -> Answer {
    auto outcome = run_execute(connection, query.value().text, query.value().arguments);
    if (!outcome)
      return Error{outcome.error()};
    JsonText answer{"["};
    json_writer::append_unsigned(answer.text, outcome.value().rows_affected);
    answer.text.push_back(',');
    json_writer::append_integer(answer.text, outcome.value().last_insert_id);
    answer.text.push_back(']');
    return answer;
  });
}

Answer SqlStore::Impl::select(const Payload& payload, steady_clock::time_point since) {
  auto query = read_query(ArgumentReader("select", payload));
  if (!query)
    return Error{query.error()};
  return with_connection(query.value(), since, [&](Connection& connection) -> Answer {
    JsonText answer;
    if (auto rows =
            run_select(connection, query.value().text, query.value().arguments, answer.text);
        !rows) {
      return Error{rows.error()};
    }
    return answer;
  });
}

Answer SqlStore::Impl::close(const Payload& payload) {
  const ArgumentReader args("close", payload);
  auto db = args.optional_string("db");
  if (!db)
    return Error{db.error()};
  const auto reader = registry.read();
  const std::vector<std::string> names =
      db.value() ? std::vector<std::string>{*db.value()} : reader.names();
  for (const auto& name : names) {
    DatabasePool* pool = reader.find(name);
    if (pool == nullptr)
      return errors::not_loaded(name);
    pool->close();
  }
  return JsonText{"true"};
}

void SqlStore::Impl::close_all() {
  const auto reader = registry.read();
  for (const auto& name : reader.names())
    reader.find(name)->close();
}

void SqlStore::Impl::post(Command command) {
  tasks.post([this, command = std::move(command)] {
    command.reply(run(command.name, command.payload, command.since));
    leave_flight();
  });
}

void SqlStore::Impl::start(std::string db, Command command) {
  tasks.post([this, db = std::move(db), command = std::move(command)] {
    command.reply(run(command.name, command.payload, command.since));
    finished(db);
    leave_flight();
  });
}

void SqlStore::Impl::admit(const std::string& db, Command command) {
  {
    std::lock_guard lock(admission_mutex);
    Admission& admission = admissions[db];
    if (admission.running == kAdmittedPerDatabase) {
      admission.waiting.push_back(std::move(command));
      return;
    }
    ++admission.running;
  }
  start(db, std::move(command));
}

void SqlStore::Impl::finished(const std::string& db) {
  std::optional<Command> next;
  {
    std::lock_guard lock(admission_mutex);
    const auto found = admissions.find(db);
    Admission& admission = found->second;
    if (admission.waiting.empty()) {
      if (--admission.running == 0)
        admissions.erase(found);
      return;
    }
    next.emplace(std::move(admission.waiting.front()));
    admission.waiting.pop_front();
  }
  // The slot passes straight to the next command, so `running` stays.
  start(db, std::move(*next));
}

void SqlStore::Impl::leave_flight() {
  std::lock_guard lock(in_flight_mutex);
  if (--in_flight == 0)
    in_flight_done.notify_all();
}

SqlStore::SqlStore(TaskPool& tasks) : impl_(std::make_unique<Impl>(tasks)) {}

SqlStore::~SqlStore() {
  close_all();
  std::unique_lock lock(impl_->in_flight_mutex);
  impl_->in_flight_done.wait(lock, [this] { return impl_->in_flight == 0; });
}

bool SqlStore::dispatch(std::string_view command, commands::Payload payload, Reply reply) {
  if (command != "load" && command != "execute" && command != "select" && command != "close") {
    return false;
  }
  {
    std::lock_guard lock(impl_->in_flight_mutex);
    ++impl_->in_flight;
  }
  auto db = database_waited_on(command, payload);
  Impl::Command posted{std::string(command), std::move(payload), std::move(reply),
                       steady_clock::now()};
  if (db)
    impl_->admit(*db, std::move(posted));
  else
    impl_->post(std::move(posted));
  return true;
}

Answer SqlStore::load(const commands::Payload& args) {
  return impl_->run("load", args);
}

Answer SqlStore::execute(const commands::Payload& args) {
  return impl_->run("execute", args);
}

Answer SqlStore::select(const commands::Payload& args) {
  return impl_->run("select", args);
}

Answer SqlStore::close(const commands::Payload& args) {
  return impl_->run("close", args);
}

void SqlStore::close_all() {
  impl_->close_all();
}

}  // namespace tovira::sql_store
