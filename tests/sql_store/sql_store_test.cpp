/*
 * Tests SqlStore's load, execute, select and close, both called directly and routed through
 * SqlGroup. SqlGroup registers the "sql" group's commands and feeds them to a CommandScheduler
 * whose database queue hands each call to store.admit. The seen helper turns every answer into the
 * text web content receives. The tests cover which database strings load and where their files go,
 * load options, argument errors, pool replacement and closing, and at most ten connections per
 * database. They also check that shutdown interrupts a running select and that commands waiting on
 * one database leave another free. HeldQueries adds SQL functions that let a test keep connections
 * busy and watch the order commands run.
 */
#include "sql_store/sql_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numeric>
#include <thread>
#include <vector>

#include "calls/command_scheduler.hpp"
#include "sql_store/sql_commands.hpp"
#include "support/task_pool.hpp"
#include "temp_config_dir.hpp"

namespace tovira::sql_store {
namespace {

using nlohmann::json;
using testing::RawDatabase;
using testing::TempConfigDir;

// The answer as web content sees it: the JSON text, or "error: " and the text.
std::string seen(const Answer& answer) {
  // Success gives the JSON text itself, failure gives the error prefixed with "error: ".
  return answer.ok() ? answer.value().text : "error: " + answer.error();
}

// The "sql" group's rows over `store`, run by a scheduler of its own, as the
// router runs them.
struct SqlGroup {
  // The queue lambda holds the store by reference, so the store must outlive the scheduler.
  SqlGroup(TaskPool& tasks, SqlStore& store) : scheduler(tasks) {
    register_sql_commands(registry, store);
    scheduler.set_database_queue([&store](calls::Call call, calls::Handler run) {
      store.admit(std::move(call), std::move(run));
    });
  }
  // False, without calling `reply`, for a command without a row.
  bool dispatch(std::string_view command, json args, calls::Reply reply) {
    // execute is never registered, so asking for it finds no row and the reply is not called.
    const calls::CommandRow* row = registry.find(calls::group_command_name("sql", command));
    if (row == nullptr)
      return false;
    // submit queues the call; the reply comes later, so dispatch returns before any answer exists.
    scheduler.submit(*row, calls::Call{std::move(args), "main", std::move(reply),
                                       std::chrono::steady_clock::now(), "d0"});
    return true;
  }

  calls::CommandRegistry registry;
  calls::CommandScheduler scheduler;
};

class SqlStoreTest : public TempConfigDir {
 protected:
  // Direct calls on the store return their answer before coming back.
  std::string load(const std::string& db) { return seen(store_.load(json{{"db", db}})); }
  std::string load(const std::string& db, const json& options) {
    return seen(store_.load(json{{"db", db}, {"options", options}}));
  }
  std::string execute(const std::string& db, const std::string& query,
                      const json& values = json::array()) {
    return seen(store_.execute(json{{"db", db}, {"query", query}, {"values", values}}));
  }
  std::string select(const std::string& db, const std::string& query,
                     const json& values = json::array()) {
    return seen(store_.select(json{{"db", db}, {"query", query}, {"values", values}}));
  }
  std::string close(const json& args = json::object()) { return seen(store_.close(args)); }

  // Answers of commands run through dispatch, as the window shell runs them.
  std::future<std::string> dispatch(const char* command, json args) {
    // The promise is shared so the copied reply can still set it; the returned future resolves
    // when the command answers.
    auto promise = std::make_shared<std::promise<std::string>>();
    auto answer = promise->get_future();
    EXPECT_TRUE(group_.dispatch(command, std::move(args),
                                [promise](Answer result) { promise->set_value(seen(result)); }));
    return answer;
  }

  // Starts a select of `statements` in `file`'s table `started` (which must
  // exist): it notes itself there first, and is running once this returns.
  std::future<std::string> select_started(const std::string& db, const char* file,
                                          const std::string& statements) {
    // The INSERT into started runs before the given statements and commits on its own, so a
    // separate connection can see it once the command is under way.
    auto running =
        dispatch("select", json{{"db", db},
                                {"query", "INSERT INTO started VALUES (1); " + statements},
                                {"values", json::array()}});
    RawDatabase watcher(config_dir() / file);
    // Polls a raw connection until the marker row appears, so the command is running before this
    // returns.
    while (watcher.scalar("SELECT count(*) FROM started") == "0")
      std::this_thread::yield();
    return running;
  }

  // Members are built in this order and destroyed in reverse, so the group goes before the store
  // it refers to, and both before the task pool.
  TaskPool tasks_;
  SqlStore store_{tasks_};
  SqlGroup group_{tasks_, store_};
};

TEST_F(SqlStoreTest, LoadCreatesTheFileInWalModeAndAnswersTheString) {
  // A successful load answers its database string as a JSON string.
  EXPECT_EQ(load("sqlite:orders.db"), "\"sqlite:orders.db\"");
  ASSERT_TRUE(std::filesystem::exists(config_dir() / "orders.db"));
  RawDatabase raw(config_dir() / "orders.db");
  EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
}

TEST_F(SqlStoreTest, ASecondLoadReplacesThePool) {
  ASSERT_EQ(load("sqlite:orders.db"), "\"sqlite:orders.db\"");
  ASSERT_EQ(execute("sqlite:orders.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1)"), "[1,1]");
  // A second load of the same string opens the same file, so the earlier row is still there.
  EXPECT_EQ(load("sqlite:orders.db"), "\"sqlite:orders.db\"");
  EXPECT_EQ(select("sqlite:orders.db", "SELECT x FROM t"), R"([{"x":1}])");
  // A closed entry is replaced too.
  ASSERT_EQ(close(json{{"db", "sqlite:orders.db"}}), "true");
  EXPECT_EQ(load("sqlite:orders.db"), "\"sqlite:orders.db\"");
  EXPECT_EQ(select("sqlite:orders.db", "SELECT x FROM t"), R"([{"x":1}])");
}

TEST_F(SqlStoreTest, DatabaseStringsThatAreRefused) {
  // Only the exact prefix "sqlite:" is accepted; the refusal comes before anything touches disk,
  // so the config directory is never created.
  for (const char* db : {"SQLITE:x.db", "postgres:x", "x.db", ""}) {
    EXPECT_EQ(load(db), std::string("error: invalid connection url: ") + db);
  }
  EXPECT_FALSE(std::filesystem::exists(config_dir()));
}

TEST_F(SqlStoreTest, WithoutAutoCreateAMissingDatabaseIsNotCreated) {
  // autoCreate may be given as an object key or as the sole element of an array.
  EXPECT_EQ(load("sqlite:missing.db", json{{"autoCreate", false}}),
            "error: database sqlite:missing.db does not exist");
  EXPECT_FALSE(std::filesystem::exists(config_dir()));
  EXPECT_EQ(load("sqlite:missing.db", json::array({false})),
            "error: database sqlite:missing.db does not exist");

  ASSERT_EQ(load("sqlite:present.db"), "\"sqlite:present.db\"");
  // A file that already exists loads even with autoCreate false.
  EXPECT_EQ(load("sqlite:present.db", json{{"autoCreate", false}}), "\"sqlite:present.db\"");
}

TEST_F(SqlStoreTest, LoadOptionsForms) {
  struct Case {
    json options;
    std::string answer;
  };
  const std::string created = "\"sqlite:o.db\"";
  const std::string not_created = "error: database sqlite:o.db does not exist";
  const std::string prefix = "error: invalid args `options` for command `load`: ";
  // null, empty objects and arrays, and unknown keys all leave auto-creation on; wrong types for
  // autoCreate, an array longer than one, and non-object scalars are argument errors.
  for (const Case& c : {
           Case{json(nullptr), created},
           Case{json::object(), created},
           Case{json::array(), created},
           Case{json{{"other", 1}}, created},
           Case{json{{"autoCreate", true}}, created},
           Case{json::array({true}), created},
           Case{json{{"autoCreate", false}, {"other", "x"}}, not_created},
           Case{json::array({false}), not_created},
           Case{json{{"autoCreate", "no"}},
                prefix + "expected a boolean for autoCreate, found the string \"no\""},
           Case{json{{"autoCreate", nullptr}},
                prefix + "expected a boolean for autoCreate, found null"},
           Case{json::array({0}), prefix + "expected a boolean for autoCreate, found 0"},
           Case{json::array({true, false}),
                prefix + "expected at most 1 element (autoCreate), found an array of 2 elements"},
           Case{json(false), prefix + "expected an object with an optional boolean autoCreate, "
                                      "found the boolean false"},
           Case{json("x"), prefix + "expected an object with an optional boolean autoCreate, found "
                                    "the string \"x\""},
       }) {
    std::error_code ignored;
    // Each case starts without o.db, so "created" and "does not exist" really show whether the
    // load made the file.
    std::filesystem::remove(config_dir() / "o.db", ignored);
    EXPECT_EQ(load("sqlite:o.db", c.options), c.answer) << c.options.dump();
  }
}

TEST_F(SqlStoreTest, ArgumentErrorsComeBeforeTheStore) {
  struct Case {
    const char* command;
    json args;
    const char* answer;
  };
  // Every error here comes from argument binding before the store acts, so no config directory
  // appears.
  for (const Case& c : {
           Case{
               "load", json::object(),
               "error: invalid args `db` for command `load`: command load missing required key db"},
           Case{"load", json{{"db", 5}},
                "error: invalid args `db` for command `load`: expected a string, found 5"},
           Case{"execute", json{{"db", "sqlite:a.db"}, {"values", json::array()}},
                "error: invalid args `query` for command `execute`: command execute missing "
                "required key query"},
           Case{"select", json{{"db", "sqlite:a.db"}, {"query", "SELECT 1"}, {"values", "[1]"}},
                "error: invalid args `values` for command `select`: expected an array, found "
                "the string \"[1]\""},
           Case{"select", json{{"db", "sqlite:a.db"}, {"query", "SELECT 1"}},
                "error: invalid args `values` for command `select`: command select missing "
                "required key values"},
           Case{"close", json{{"db", 1}},
                "error: invalid args `db` for command `close`: expected a string, found 1"},
       }) {
    // Execute has no row (nobody may call it); its own form binds the same way.
    const std::string answer = std::string(c.command) == "execute"
                                   ? seen(store_.execute(c.args))
                                   : dispatch(c.command, c.args).get();
    EXPECT_EQ(answer, c.answer) << c.command << " " << c.args.dump();
  }
  EXPECT_FALSE(std::filesystem::exists(config_dir()));
}

TEST_F(SqlStoreTest, TheGroupHasRowsForLoadSelectAndCloseOnly) {
  // The registry lists its names sorted, each under the "plugin:sql|" prefix.
  EXPECT_EQ(
      group_.registry.names(),
      (std::vector<std::string_view>{"plugin:sql|close", "plugin:sql|load", "plugin:sql|select"}));
  bool called = false;
  EXPECT_FALSE(group_.dispatch("execute", json::object(), [&](Answer) { called = true; }));
  EXPECT_FALSE(group_.dispatch("drop", json::object(), [&](Answer) { called = true; }));
  EXPECT_FALSE(called);
}

TEST_F(SqlStoreTest, CommandsOnStringsThatWereNeverLoaded) {
  ASSERT_EQ(load("sqlite:orders.db"), "\"sqlite:orders.db\"");
  // Strings are matched exactly, so ".dc" and a capital "O" name databases that were never loaded.
  EXPECT_EQ(execute("sqlite:orders.dc", "SELECT 1"), "error: database sqlite:orders.dc not loaded");
  EXPECT_EQ(select("sqlite:other.db", "SELECT 1"), "error: database sqlite:other.db not loaded");
  EXPECT_EQ(close(json{{"db", "sqlite:Orders.db"}}), "error: database sqlite:Orders.db not loaded");
}

TEST_F(SqlStoreTest, CloseWithoutDbClosesEverything) {
  // Closing everything answers true even when nothing is loaded, and a null db means everything
  // too.
  EXPECT_EQ(close(), "true");
  EXPECT_EQ(close(json{{"db", nullptr}}), "true");
  ASSERT_EQ(load("sqlite:a.db"), "\"sqlite:a.db\"");
  ASSERT_EQ(load("sqlite:b.db"), "\"sqlite:b.db\"");
  EXPECT_EQ(close(), "true");
  for (const char* db : {"sqlite:a.db", "sqlite:b.db"}) {
    // Closed pools stay known, so commands on them fail with the closed-pool error rather than
    // "not loaded".
    EXPECT_EQ(execute(db, "SELECT 1"), "error: attempted to acquire a connection on a closed pool");
  }
}

TEST_F(SqlStoreTest, AClosedDatabaseIsUsableAgainAfterALoad) {
  ASSERT_EQ(load("sqlite:a.db"), "\"sqlite:a.db\"");
  ASSERT_EQ(close(json{{"db", "sqlite:a.db"}}), "true");
  EXPECT_EQ(execute("sqlite:a.db", "SELECT 1"),
            "error: attempted to acquire a connection on a closed pool");
  EXPECT_EQ(select("sqlite:a.db", "SELECT 1"),
            "error: attempted to acquire a connection on a closed pool");
  // Closing a pool that is already closed answers true again.
  EXPECT_EQ(close(json{{"db", "sqlite:a.db"}}), "true");
  ASSERT_EQ(load("sqlite:a.db"), "\"sqlite:a.db\"");
  EXPECT_EQ(select("sqlite:a.db", "SELECT 1 AS one"), R"([{"one":1}])");
}

TEST_F(SqlStoreTest, WhereDatabaseStringsPointOnDisk) {
  // An absolute path after "sqlite:" is used as it stands, outside the config directory.
  const std::string absolute = (root() / "elsewhere.db").string();
  EXPECT_EQ(load("sqlite:" + absolute), json("sqlite:" + absolute).dump());
  EXPECT_TRUE(std::filesystem::exists(absolute));

  // %20 is percent-decoded, so the file is named "my data.db".
  EXPECT_EQ(load("sqlite:my%20data.db"), "\"sqlite:my%20data.db\"");
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "my data.db"));

  // With one colon, ":memory:" is an ordinary file name inside the config directory.
  EXPECT_EQ(load("sqlite::memory:"), "\"sqlite::memory:\"");
  EXPECT_TRUE(std::filesystem::exists(config_dir() / ":memory:"));

  // Missing subdirectories are not created, so opening fails with code 14 and "sub" never appears.
  EXPECT_EQ(load("sqlite:sub/x.db"),
            "error: error returned from database: (code: 14) unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "sub"));

  EXPECT_EQ(load("sqlite:"),
            "error: error returned from database: (code: 14) unable to open database file");
}

TEST_F(SqlStoreTest, TwoSlashesNameAFileInTheWorkingDirectory) {
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(root());
  // After "//" the name is taken relative to the working directory, not the config directory.
  EXPECT_EQ(load("sqlite://x.db"), "\"sqlite://x.db\"");
  std::filesystem::current_path(saved);
  EXPECT_TRUE(std::filesystem::exists(root() / "x.db"));
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "x.db"));
}

// Makes a directory the working directory until it goes.
class WorkingDirectory {
 public:
  // The destructor restores the saved directory even when a failed ASSERT leaves the test early.
  explicit WorkingDirectory(const std::filesystem::path& directory)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

TEST_F(SqlStoreTest, ANameBeginningWithFileIsAFileNotAUri) {
  struct Case {
    std::string db;
    std::filesystem::path file;    // the file the name means literally
    std::filesystem::path as_uri;  // what the name would open read as a URI
  };
  const WorkingDirectory working(root());
  // Each name is percent-decoded once and then used literally as a file name: %3F becomes ?, %23
  // becomes #, and %2541 becomes %41. as_uri is the file a URI reading would open, which must not
  // exist; an empty as_uri skips that check.
  for (const Case& c : {
           Case{"sqlite://file:x.db%3Fnolock=1", root() / "file:x.db?nolock=1", root() / "x.db"},
           Case{"sqlite://file:m.db%3Fmode=memory", root() / "file:m.db?mode=memory", {}},
           Case{"sqlite://file:v.db%3Fvfs=none", root() / "file:v.db?vfs=none", root() / "v.db"},
           Case{"sqlite://file:h.db%23part", root() / "file:h.db#part", root() / "h.db"},
           Case{"sqlite://file:p%2541.db", root() / "file:p%41.db", root() / "pA.db"},
           Case{"sqlite:file:c.db%3Fnolock=1", config_dir() / "file:c.db?nolock=1", {}},
       }) {
    EXPECT_EQ(load(c.db), json(c.db).dump());
    EXPECT_EQ(execute(c.db, "CREATE TABLE t(x); INSERT INTO t VALUES (1)"), "[1,1]") << c.db;
    EXPECT_TRUE(std::filesystem::exists(c.file)) << c.db;
    if (!c.as_uri.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.as_uri)) << c.db;
    }
    RawDatabase raw(c.file);
    EXPECT_EQ(raw.scalar("SELECT x FROM t"), "1") << c.db;
    // A second load opens the same file.
    EXPECT_EQ(load(c.db, json{{"autoCreate", false}}), json(c.db).dump());
    EXPECT_EQ(select(c.db, "SELECT x FROM t"), R"([{"x":1}])") << c.db;
  }
  // %00 decodes to a nul byte, which is refused before any file is opened.
  EXPECT_EQ(load("sqlite://file:a%00b.db"),
            "error: error communicating with database: filename passed to SQLite must not "
            "contain nul bytes");
}

TEST_F(SqlStoreTest, AnInMemoryDatabaseIsSharedByThePoolsConnections) {
  // Both in-memory forms must be shared across the pool's connections and must leave no file
  // behind.
  for (const std::string db : {"sqlite://:memory:", "sqlite:mem.db?mode=memory"}) {
    ASSERT_EQ(load(db), json(db).dump());
    ASSERT_EQ(execute(db, "CREATE TABLE t(x); INSERT INTO t VALUES (7)"), "[1,1]");
    // Several selects at once use several connections; all see the table.
    std::vector<std::future<std::string>> answers;
    // Eight selects dispatched at once run on several connections, and each must see the table the
    // execute created.
    for (int i = 0; i < 8; ++i) {
      answers.push_back(dispatch(
          "select", json{{"db", db}, {"query", "SELECT x FROM t"}, {"values", json::array()}}));
    }
    for (auto& answer : answers)
      EXPECT_EQ(answer.get(), R"([{"x":7}])") << db;
  }
  EXPECT_FALSE(std::filesystem::exists(root() / ":memory:"));
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "mem.db"));
}

TEST_F(SqlStoreTest, ConnectionParameters) {
  // mode=ro cannot create a missing file, so the load fails and nothing is made.
  EXPECT_EQ(load("sqlite:ro.db?mode=ro"),
            "error: error returned from database: (code: 14) unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "ro.db"));
  ASSERT_EQ(load("sqlite:ro.db"), "\"sqlite:ro.db\"");
  ASSERT_EQ(execute("sqlite:ro.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1)"), "[1,1]");
  // Once the file exists a read-only load succeeds: reads work, and writes fail with code 8.
  ASSERT_EQ(load("sqlite:ro.db?mode=ro"), "\"sqlite:ro.db?mode=ro\"");
  EXPECT_EQ(select("sqlite:ro.db?mode=ro", "SELECT x FROM t"), R"([{"x":1}])");
  EXPECT_EQ(execute("sqlite:ro.db?mode=ro", "INSERT INTO t VALUES (2)"),
            "error: error returned from database: (code: 8) attempt to write a readonly database");

  // Unknown query parameters and unknown mode values are configuration errors.
  EXPECT_EQ(load("sqlite:x.db?foo=1"),
            "error: error with configuration: unknown query parameter `foo` while parsing "
            "connection URL");
  EXPECT_EQ(load("sqlite:x.db?mode=fast"),
            "error: error with configuration: unknown value \"fast\" for `mode`");
  // Known parameters with accepted values load, and the answer repeats the full string.
  EXPECT_EQ(load("sqlite:x.db?cache=shared&immutable=0&mode=rwc"),
            "\"sqlite:x.db?cache=shared&immutable=0&mode=rwc\"");
  EXPECT_EQ(load("sqlite:a%00b.db"),
            "error: error communicating with database: filename passed to SQLite must not "
            "contain nul bytes");
}

TEST_F(SqlStoreTest, APreExistingFileKeepsItsJournalMode) {
  std::filesystem::create_directories(config_dir());
  {
    // A database created beforehand keeps its delete journal mode; only files the store creates
    // are put in WAL mode.
    RawDatabase raw(config_dir() / "old.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    raw.exec("CREATE TABLE t(x)");
  }
  ASSERT_EQ(load("sqlite:old.db"), "\"sqlite:old.db\"");
  EXPECT_EQ(select("sqlite:old.db", "PRAGMA journal_mode"), R"([{"journal_mode":"delete"}])");
}

TEST_F(SqlStoreTest, AFileThatIsNotADatabaseFailsTheLoad) {
  std::filesystem::create_directories(config_dir());
  {
    std::ofstream text(config_dir() / "notes.db");
    // 4096 bytes of text are not a database header, so the load fails with code 26.
    text << std::string(4096, 'x');
  }
  EXPECT_EQ(load("sqlite:notes.db"),
            "error: error returned from database: (code: 26) file is not a database");
}

TEST_F(SqlStoreTest, AFailedLoadLeavesTheEarlierPool) {
  ASSERT_EQ(load("sqlite:kept.db"), "\"sqlite:kept.db\"");
  ASSERT_EQ(execute("sqlite:kept.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1)"), "[1,1]");
  // The pool's open connection keeps the unlinked file alive.
  std::filesystem::remove(config_dir() / "kept.db");
  // The failed reload leaves the earlier pool in place, still reading the unlinked file's data.
  EXPECT_EQ(load("sqlite:kept.db", json{{"autoCreate", false}}),
            "error: database sqlite:kept.db does not exist");
  EXPECT_EQ(select("sqlite:kept.db", "SELECT x FROM t"), R"([{"x":1}])");
}

TEST_F(SqlStoreTest, ExecuteAndSelectAnswers) {
  const std::string db = "sqlite:shop.db";
  ASSERT_EQ(load(db), "\"" + db + "\"");
  ASSERT_EQ(execute(db, "CREATE TABLE item(id INTEGER PRIMARY KEY, name TEXT UNIQUE, price REAL)"),
            "[0,0]");
  // The explicit id 41 sets the answer's id; the next two rows take 42 and 43, and the bound 4 is
  // a real.
  EXPECT_EQ(execute(db, "INSERT INTO item VALUES (41, 'tea', 2.5)"), "[1,41]");
  EXPECT_EQ(execute(db,
                    "INSERT INTO item(name, price) VALUES (?, ?); INSERT INTO item(name, "
                    "price) VALUES (?, ?)",
                    json::array({"soup", 4, "pie", 3.25})),
            "[2,43]");
  EXPECT_EQ(execute(db, "INSERT INTO item(name) VALUES ('tea')"),
            "error: error returned from database: (code: 2067) UNIQUE constraint failed: "
            "item.name");
  // The UPDATE changes all three rows and the trailing SELECT changes none, so the answer is
  // [3,43].
  EXPECT_EQ(execute(db, "UPDATE item SET price = price + 1; SELECT * FROM item"), "[3,43]");
  EXPECT_EQ(execute(db, ""), "[0,0]");
  EXPECT_EQ(select(db, ""), "[]");
  // Prices after the update are 3.5, 5.0 and 4.25, so only soup and pie exceed 4.
  EXPECT_EQ(
      select(db, "SELECT id, name, price FROM item WHERE price > ? ORDER BY id", json::array({4})),
      R"([{"id":42,"name":"soup","price":5.0},{"id":43,"name":"pie","price":4.25}])");
}

TEST_F(SqlStoreTest, ABusyDatabaseFailsAfterTheBusyTimeout) {
  ASSERT_EQ(load("sqlite:busy.db"), "\"sqlite:busy.db\"");
  ASSERT_EQ(execute("sqlite:busy.db", "CREATE TABLE t(x)"), "[0,0]");
  RawDatabase other(config_dir() / "busy.db");
  // The raw connection holds the write lock, so the store's insert waits out its busy timeout and
  // fails with code 5.
  other.exec("BEGIN IMMEDIATE; INSERT INTO t VALUES (1)");
  EXPECT_EQ(execute("sqlite:busy.db", "INSERT INTO t VALUES (2)"),
            "error: error returned from database: (code: 5) database is locked");
  other.exec("COMMIT");
  EXPECT_EQ(execute("sqlite:busy.db", "INSERT INTO t VALUES (2)"), "[1,2]");
}

TEST_F(SqlStoreTest, ATextThatFailsInsideItsTransactionLeavesNoneOpen) {
  const std::string db = "sqlite:open.db";
  ASSERT_EQ(load(db), "\"" + db + "\"");
  ASSERT_EQ(execute(db, "CREATE TABLE t(x)"), "[0,0]");
  // The failure must not leave BEGIN open: the next insert answers id 1, which shows the row
  // inserted inside the failed transaction was rolled back.
  EXPECT_EQ(execute(db, "BEGIN; INSERT INTO t VALUES (1); INSERT INTO missing VALUES (2)"),
            "error: error returned from database: (code: 1) no such table: missing");
  EXPECT_EQ(execute(db, "INSERT INTO t VALUES (3)"), "[1,1]");
  RawDatabase other(config_dir() / "open.db");
  EXPECT_EQ(other.column("SELECT x FROM t"), std::vector<std::string>{"3"});
  // No busy timeout on this connection: a lock still held would fail it at once.
  EXPECT_EQ(sqlite3_exec(other.get(), "INSERT INTO t VALUES (4)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(select(db, "SELECT x FROM t"), R"([{"x":3},{"x":4}])");
}

TEST_F(SqlStoreTest, AValueNestedFarDeeperThanAWorkersStackIsBoundAsText) {
  ASSERT_EQ(load("sqlite:deep.db"), "\"sqlite:deep.db\"");
  constexpr std::size_t kDepth = 200000;
  // Built and handed over by moves only: a copy would recurse.
  json deep = json::array();
  // Moves only; the bound text is 200000 opening and 200000 closing brackets around an empty
  // innermost array, so its length is 2 * kDepth.
  for (std::size_t i = 1; i < kDepth; ++i) {
    json outer = json::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  json values = json::array();
  values.push_back(std::move(deep));
  json args = json::object();
  args["db"] = "sqlite:deep.db";
  args["query"] = "SELECT length(?1) AS n, substr(?1, 1, 3) AS head";
  args["values"] = std::move(values);
  // Dispatched, so the binding runs as a scheduled command rather than on the test's thread.
  EXPECT_EQ(dispatch("select", std::move(args)).get(),
            "[{\"n\":" + std::to_string(2 * kDepth) + ",\"head\":\"[[[\"}]");
}

// Open descriptors of this process on `file`: one per SQLite connection.
std::size_t descriptors_on(const std::filesystem::path& file) {
  std::size_t count = 0;
  std::error_code failure;
  // Each entry in /proc/self/fd is a link to an open file; an unreadable directory just gives
  // zero.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failure)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == file)
      ++count;
  }
  return count;
}

TEST_F(SqlStoreTest, ManyConcurrentSelectsShareAtMostTenConnections) {
  const std::string db = "sqlite:busy-reads.db";
  ASSERT_EQ(load(db), "\"" + db + "\"");
  ASSERT_EQ(execute(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3)"), "[3,3]");
  // The sum over t is 6, so total is 6 + i, printed with ".0" because i binds as a real.
  const std::string slow =
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 200000) "
      "SELECT (SELECT sum(x) FROM t) + ? AS total, count(*) AS steps FROM c";

  std::atomic<bool> done{false};
  std::atomic<std::size_t> most{0};
  // The watcher keeps the largest count of descriptors on the main database file seen while the
  // selects run.
  std::thread watcher([&] {
    while (!done) {
      const std::size_t now = descriptors_on(config_dir() / "busy-reads.db");
      if (now > most)
        most = now;
      std::this_thread::yield();
    }
  });
  std::vector<std::future<std::string>> answers;
  // Forty slow selects at once exceed the ten connections the pool may open, so some must wait for
  // a connection.
  for (int i = 0; i < 40; ++i) {
    answers.push_back(
        dispatch("select", json{{"db", db}, {"query", slow}, {"values", json::array({i})}}));
  }
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(answers[i].get(), "[{\"total\":" + std::to_string(6 + i) + ".0,\"steps\":200000}]");
  }
  done = true;
  watcher.join();
  EXPECT_GE(most.load(), 1u);
  EXPECT_LE(most.load(), 10u);
}

TEST_F(SqlStoreTest, CloseWaitsForARunningCommand) {
  const std::string db = "sqlite:closing.db";
  ASSERT_EQ(load(db), "\"" + db + "\"");
  ASSERT_EQ(execute(db, "CREATE TABLE started(x)"), "[0,0]");
  auto running = select_started(
      db, "closing.db",
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000000) "
      "SELECT count(*) AS steps FROM c");

  // The close is dispatched while the select runs; the select still finishes with its full count,
  // and only then does the close answer true.
  auto closing = dispatch("close", json{{"db", db}});
  EXPECT_EQ(running.get(), R"([{"steps":2000000}])");
  EXPECT_EQ(closing.get(), "true");
  EXPECT_EQ(execute(db, "SELECT 1"), "error: attempted to acquire a connection on a closed pool");
}

TEST_F(SqlStoreTest, ShuttingDownInterruptsARunningSelectAndAnswersItsCaller) {
  const std::string db = "sqlite:endless.db";
  ASSERT_EQ(load(db), "\"" + db + "\"");
  ASSERT_EQ(execute(db, "CREATE TABLE started(x)"), "[0,0]");
  auto running = select_started(
      db, "endless.db",
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) FROM c");

  // Called directly while the endless select runs: the select is interrupted with code 9, and its
  // caller still receives that error.
  store_.shut_down();
  EXPECT_EQ(running.get(), "error: error returned from database: (code: 9) interrupted");
  EXPECT_EQ(select(db, "SELECT 1"), "error: attempted to acquire a connection on a closed pool");
  // A load after it is refused: no pool may outlive the exit.
  EXPECT_EQ(load(db), "error: attempted to acquire a connection on a closed pool");
}

TEST_F(SqlStoreTest, ALoadDuringRunningCommandsReplacesThePoolAfterThem) {
  const std::string db = "sqlite:reload.db";
  ASSERT_EQ(load(db), "\"" + db + "\"");
  ASSERT_EQ(execute(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1)"), "[1,1]");
  const std::string slow =
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 300000) "
      "SELECT (SELECT x FROM t) AS x, count(*) AS steps FROM c";
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < 6; ++i) {
    answers.push_back(
        dispatch("select", json{{"db", db}, {"query", slow}, {"values", json::array()}}));
  }
  // The reload sits between two batches of six slow selects; every select in both batches answers
  // normally, and the load answers too.
  auto reload = dispatch("load", json{{"db", db}});
  for (int i = 0; i < 6; ++i) {
    answers.push_back(
        dispatch("select", json{{"db", db}, {"query", slow}, {"values", json::array()}}));
  }
  EXPECT_EQ(reload.get(), "\"" + db + "\"");
  for (auto& answer : answers)
    EXPECT_EQ(answer.get(), R"([{"x":1,"steps":300000}])");
}

// SQL functions the test's queries call, on every connection opened while it
// is installed: hold() blocks until the test lets it go, note(i) records i.
class HeldQueries {
 public:
  // Registers install as an auto extension, so every connection opened afterwards gets hold and
  // note. current_ points to this one instance, so only one may exist at a time.
  HeldQueries() {
    current_ = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install));
  }
  ~HeldQueries() {
    // Releasing first means no hold() call is still blocked when the extension is removed and
    // current_ is cleared.
    release_all();
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install));
    current_ = nullptr;
  }
  HeldQueries(const HeldQueries&) = delete;
  HeldQueries& operator=(const HeldQueries&) = delete;

  void wait_until_holding(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Returns once exactly count calls are blocked inside hold.
    changed_.wait(lock, [&] { return holding_ == count; });
  }
  void release_one() {
    std::lock_guard lock(mutex_);
    ++permits_;
    changed_.notify_all();
  }
  void release_all() {
    std::lock_guard lock(mutex_);
    // A permit count this large lets every present and later hold() return.
    permits_ = 1u << 30;
    changed_.notify_all();
  }
  std::vector<int> noted() {
    std::lock_guard lock(mutex_);
    return noted_;
  }

 private:
  // Matches SQLite's auto-extension entry point; it returns SQLITE_OK without checking either
  // registration.
  static int install(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_create_function(db, "hold", 0, SQLITE_UTF8, nullptr, &hold, nullptr, nullptr);
    sqlite3_create_function(db, "note", 1, SQLITE_UTF8, nullptr, &note, nullptr, nullptr);
    return SQLITE_OK;
  }
  // Counts itself as holding and wakes waiters, then blocks until it can take one permit; the SQL
  // result is always 1.
  static void hold(sqlite3_context* context, int, sqlite3_value**) {
    HeldQueries& self = *current_;
    std::unique_lock lock(self.mutex_);
    ++self.holding_;
    self.changed_.notify_all();
    self.changed_.wait(lock, [&] { return self.permits_ > 0; });
    --self.permits_;
    --self.holding_;
    sqlite3_result_int(context, 1);
  }
  static void note(sqlite3_context* context, int, sqlite3_value** args) {
    HeldQueries& self = *current_;
    // noted_ keeps values in the order the note() calls ran, which the test compares with the
    // order it sent them.
    const int value = sqlite3_value_int(args[0]);
    {
      std::lock_guard lock(self.mutex_);
      self.noted_.push_back(value);
    }
    sqlite3_result_int(context, value);
  }

  static inline HeldQueries* current_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t holding_ = 0;
  std::size_t permits_ = 0;
  std::vector<int> noted_;
};

TEST_F(SqlStoreTest, CommandsWaitingOnOneDatabaseDoNotHoldUpAnother) {
  HeldQueries held;
  // Few threads, so commands blocked on one database would soon take them all.
  TaskPool tasks(TaskPool::Limits{16, std::chrono::seconds(30)});
  SqlStore store(tasks);
  SqlGroup group(tasks, store);
  ASSERT_TRUE(store.load(json{{"db", "sqlite:busy.db"}}).ok());
  ASSERT_TRUE(store.load(json{{"db", "sqlite:free.db"}}).ok());
  std::atomic<int> busy_answers{0};
  // count is false only for the free.db select, so busy_answers counts busy.db answers alone.
  auto run = [&](const std::string& db, const std::string& query, json values, bool count = true) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto answer = promise->get_future();
    EXPECT_TRUE(group.dispatch("select",
                               json{{"db", db}, {"query", query}, {"values", std::move(values)}},
                               [promise, count, &busy_answers](Answer result) {
                                 if (count)
                                   ++busy_answers;
                                 promise->set_value(seen(result));
                               }));
    return answer;
  };

  // Every connection of busy.db in use until the test lets go...
  std::vector<std::future<std::string>> holders;
  // Ten blocked holders occupy busy.db's connections; the wait makes sure all ten are inside hold.
  for (int i = 0; i < 10; ++i)
    holders.push_back(run("sqlite:busy.db", "SELECT hold() AS h", json::array()));
  held.wait_until_holding(10);
  // ...and many more commands in line for them.
  std::vector<std::future<std::string>> queued;
  for (int i = 0; i < 40; ++i)
    queued.push_back(run("sqlite:busy.db", "SELECT note(?) AS i", json::array({i})));

  // The free.db select must answer while forty busy.db commands wait, and none of those may have
  // answered yet.
  EXPECT_EQ(run("sqlite:free.db", "SELECT 1 AS one", json::array(), false).get(), R"([{"one":1}])");
  EXPECT_EQ(busy_answers.load(), 0);

  // One connection comes free: the waiting commands take it one after the
  // other, in the order they were sent.
  held.release_one();
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(queued[i].get(), "[{\"i\":" + std::to_string(i) + "}]");
  std::vector<int> expected(40);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(held.noted(), expected);

  // Lets the nine remaining holders return so their futures resolve.
  held.release_all();
  for (auto& holder : holders)
    EXPECT_EQ(holder.get(), R"([{"h":1}])");
}

TEST_F(SqlStoreTest, DestroyingTheGroupWaitsForItsCommands) {
  std::future<std::string> answer;
  {
    TaskPool tasks;
    SqlStore store(tasks);
    SqlGroup group(tasks, store);
    ASSERT_TRUE(store.load(json{{"db", "sqlite:exit.db"}}).ok());
    auto promise = std::make_shared<std::promise<std::string>>();
    answer = promise->get_future();
    // The dispatch returns at once; the block then ends and destroys group, store and tasks while
    // the select may be queued or running.
    group.dispatch("select",
                   json{{"db", "sqlite:exit.db"},
                        {"query",
                         "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n "
                         "< 500000) SELECT count(*) AS steps FROM c"},
                        {"values", json::array()}},
                   [promise](Answer result) { promise->set_value(seen(result)); });
  }
  // The select either ran before the exit closed the pool or met the closed pool.
  const std::string result = answer.get();
  EXPECT_TRUE(result == R"([{"steps":500000}])" ||
              result == "error: attempted to acquire a connection on a closed pool")
      << result;
}

}  // namespace
}  // namespace tovira::sql_store
