/*
 * Tests turning a configured "sqlite:" string into a connection string. Only a prefix of exactly
 * "sqlite:" is accepted, and a remainder that does not start with "/" is joined to the
 * configuration directory. Query suffixes and percent escapes are kept as written. AutoCreate::Yes
 * creates the configuration directory itself but nothing beneath it, and each failure has a fixed
 * error text. TempConfigDir supplies the directory the tests expect.
 */
#include "sql_store/database_string.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "sql_store/temp_config_dir.hpp"
#include "testing/scoped_environment.hpp"

namespace tovira::sql_store {
namespace {

using testing::TempConfigDir;

// Needs nothing beyond TempConfigDir, whose config_dir() is where relative names resolve.
class DatabaseString : public TempConfigDir {};

// Matching is case-sensitive and anchored at the first character. "SQLITE:" and " sqlite:" are
// rejected, as is "sqlite3:", whose first colon follows "sqlite3". The error repeats the input, so
// an empty string gives "invalid connection url: ".
TEST_F(DatabaseString, SchemeIsExactlySqliteBeforeTheFirstColon) {
  struct Case {
    const char* db;
    bool accepted;
  };
  for (const Case& c :
       {Case{"sqlite:orders.db", true}, Case{"sqlite:", true}, Case{"sqlite::memory:", true},
        Case{"sqlite://x.db", true}, Case{"SQLITE:x.db", false}, Case{"postgres:x", false},
        Case{"x.db", false}, Case{"", false}, Case{"sqlite", false}, Case{" sqlite:x.db", false},
        Case{"sqlite3:x.db", false}}) {
    EXPECT_EQ(has_sqlite_scheme(c.db), c.accepted) << c.db;
    auto resolved = resolve_database_string(c.db, AutoCreate::No);
    EXPECT_EQ(resolved.ok(), c.accepted) << c.db;
    if (!c.accepted) {
      EXPECT_EQ(resolved.error(), std::string("invalid connection url: ") + c.db);
    }
  }
}

TEST_F(DatabaseString, RemainderJoinsTheConfigurationDirectory) {
  const std::string dir = config_dir().string();
  struct Case {
    const char* db;
    std::string connection;
  };
  for (const Case& c : {
           Case{"sqlite:orders.db", "sqlite:" + dir + "/orders.db"},
           Case{"sqlite:sub/x.db", "sqlite:" + dir + "/sub/x.db"},
           Case{"sqlite:/var/tmp/x.db", "sqlite:/var/tmp/x.db"},
           Case{"sqlite:", "sqlite:" + dir + "/"},
           Case{"sqlite::memory:", "sqlite:" + dir + "/:memory:"},
           Case{"sqlite://x.db", "sqlite://x.db"},
           Case{"sqlite:x.db?mode=ro", "sqlite:" + dir + "/x.db?mode=ro"},
           Case{"sqlite:my%20data.db", "sqlite:" + dir + "/my%20data.db"},
       }) {
    auto resolved = resolve_database_string(c.db, AutoCreate::No);
    ASSERT_TRUE(resolved.ok()) << c.db << ": " << resolved.error();
    EXPECT_EQ(resolved.value(), c.connection) << c.db;
  }
}

// AutoCreate::No leaves the directory absent. Yes creates it but not "sub", so a nested file's
// parent directories are the caller's concern.
TEST_F(DatabaseString, AutoCreateMakesOnlyTheConfigurationDirectory) {
  ASSERT_TRUE(resolve_database_string("sqlite:sub/x.db", AutoCreate::No).ok());
  EXPECT_FALSE(std::filesystem::exists(config_dir()));
  ASSERT_TRUE(resolve_database_string("sqlite:sub/x.db", AutoCreate::Yes).ok());
  EXPECT_TRUE(std::filesystem::is_directory(config_dir()));
  EXPECT_FALSE(std::filesystem::exists(config_dir() / "sub"));
  // An existing directory is fine.
  EXPECT_TRUE(resolve_database_string("sqlite:x.db", AutoCreate::Yes).ok());
}

TEST_F(DatabaseString, ConfigurationDirectoryThatCannotBeCreated) {
  // A file where the directory should be.
  { std::ofstream blocker(config_dir()); }
  auto resolved = resolve_database_string("sqlite:x.db", AutoCreate::Yes);
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error(), "Couldn't create app config dir");
}

TEST_F(DatabaseString, NoConfigurationDirectoryFailsTheResolve) {
  // Both variables are unset for this scope only. With neither present, no configuration path can
  // be found and resolving fails.
  const test_support::ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
  const test_support::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(resolve_database_string("sqlite:x.db", AutoCreate::Yes).error(),
            "No App config path was found!");
}

TEST_F(DatabaseString, PathThatIsNotUtf8) {
  // The 0xFF byte makes the configuration path invalid UTF-8, which fails the resolve even without
  // AutoCreate.
  const std::string bad_root = root().string() + "/\xFF";
  const test_support::ScopedEnv bad_config_home("XDG_CONFIG_HOME", bad_root);
  auto resolved = resolve_database_string("sqlite:x.db", AutoCreate::No);
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error(), "Problem creating fully qualified path to Database file!");
}

}  // namespace
}  // namespace tovira::sql_store
