/*
 * Tests Connection::open against real SQLite files. Creating a file puts it in WAL mode. Each
 * connection, whether new or reopened, turns foreign keys on and gets a 5000 ms busy timeout.
 * Opening an existing file leaves its journal mode alone. Failures carry the engine's own code and
 * message, and a "?mode=ro" suffix yields a connection that refuses writes. The fixture builds
 * options through parse_connection_string and reads settings back as text through the connection's
 * raw handle.
 */
#include "sql_store/connection.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "temp_config_dir.hpp"

namespace tovira::sql_store {
namespace {

using testing::RawDatabase;
using testing::TempConfigDir;

class ConnectionTest : public TempConfigDir {
 protected:
  // Goes through the same "sqlite:" parser a configured connection string would, so each test
  // covers parsing as well as opening.
  ConnectionOptions options_for(const std::string& file) {
    auto parsed = parse_connection_string("sqlite:" + file);
    EXPECT_TRUE(parsed.ok());
    return parsed.value();
  }

  std::string pragma(Connection& connection, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection.handle(), sql, -1, &statement, nullptr);
    std::string value = "<none>";
    if (sqlite3_step(statement) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return value;
  }
};

// journal_mode is checked only on the created connection because WAL is stored in the file.
// foreign_keys and busy_timeout are per-connection settings, so they are checked again on the
// reopened connection.
TEST_F(ConnectionTest, CreationSetsWalAndEveryConnectionEnforcesForeignKeys) {
  const std::string file = (root() / "new.db").string();
  auto created = Connection::open(options_for(file), Creation::CreateInWal);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(pragma(*created.value(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma(*created.value(), "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(pragma(*created.value(), "PRAGMA busy_timeout"), "5000");

  auto opened = Connection::open(options_for(file), Creation::OpenExisting);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(pragma(*opened.value(), "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(pragma(*opened.value(), "PRAGMA busy_timeout"), "5000");
  EXPECT_TRUE(opened.value()->ping());
}

// The file is made by RawDatabase rather than Connection, so it keeps SQLite's default "delete"
// journal mode. OpenExisting must not switch it to WAL.
TEST_F(ConnectionTest, OpeningKeepsTheFilesOwnJournalMode) {
  const std::string file = (root() / "old.db").string();
  {
    // The block closes the raw handle before Connection::open touches the file.
    RawDatabase raw(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    raw.exec("CREATE TABLE t(x)");
  }
  auto opened = Connection::open(options_for(file), Creation::OpenExisting);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(pragma(*opened.value(), "PRAGMA journal_mode"), "delete");
}

TEST_F(ConnectionTest, FailuresUseTheEngineTexts) {
  const std::string not_a_database = (root() / "notes.txt").string();
  {
    // Written non-empty on purpose: SQLite treats a zero-length file as an empty database, so only
    // real content makes it reject the header.
    std::ofstream text(not_a_database);
    text << std::string(4096, 'x');
  }
  // The embedded NUL cannot travel through a C string, so this case is set straight into file_name
  // below rather than parsed.
  const std::string with_nul = (root() / "a").string() + std::string(1, '\0') + "b.db";
  struct Case {
    std::string file;
    Creation creation;
    std::string error;
  };
  // Each engine failure is reported as "error returned from database: (code: N) text". The missing
  // parent directory case shows that CreateInWal does not create directories, and the
  // trailing-slash case names a directory rather than a file.
  for (const Case& c : {
           Case{not_a_database, Creation::OpenExisting,
                "error returned from database: (code: 26) file is not a database"},
           Case{(root() / "missing.db").string(), Creation::OpenExisting,
                "error returned from database: (code: 14) unable to open database file"},
           Case{(root() / "no-such-dir/x.db").string(), Creation::CreateInWal,
                "error returned from database: (code: 14) unable to open database file"},
           Case{root().string() + "/", Creation::OpenExisting,
                "error returned from database: (code: 14) unable to open database file"},
       }) {
    auto opened = Connection::open(options_for(c.file), c.creation);
    ASSERT_FALSE(opened.ok()) << c.file;
    EXPECT_EQ(opened.error(), c.error) << c.file;
  }
  ConnectionOptions nul_options;
  nul_options.file_name = with_nul;
  auto opened = Connection::open(nul_options, Creation::CreateInWal);
  ASSERT_FALSE(opened.ok());
  // This text has the "error communicating with database" prefix and no code, so the name is
  // rejected before the engine reports anything.
  EXPECT_EQ(opened.error(),
            "error communicating with database: filename passed to SQLite must not contain nul "
            "bytes");
}

TEST_F(ConnectionTest, ReadOnlyModeRefusesWrites) {
  // Creates the file in its own statement so that connection is closed again before the read-only
  // open.
  const std::string file = (root() / "ro.db").string();
  { ASSERT_TRUE(Connection::open(options_for(file), Creation::CreateInWal).ok()); }
  // "?mode=ro" is appended to the path inside the connection string and read by the parser as the
  // open mode.
  auto opened = Connection::open(options_for(file + "?mode=ro"), Creation::OpenExisting);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_NE(sqlite3_exec(opened.value()->handle(), "CREATE TABLE t(x)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // last_error reflects the failed sqlite3_exec on the raw handle, not only failures inside
  // Connection's own calls.
  EXPECT_EQ(opened.value()->last_error().text,
            "error returned from database: (code: 8) attempt to write a readonly database");
}

}  // namespace
}  // namespace tovira::sql_store
