// The local SQL store as the main window's page reaches it: load, select and
// close run; execute is refused before it reaches the store; a select that
// never ends does not keep the program from ending.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/support/shell_fixture.hpp"

namespace tovira::e2e {
namespace {

using SqlE2eTest = ShellTest;

// Builds the select/execute argument object: db and query are JSON-encoded through js, while
// values is pasted in as JSON text, so select_args("sqlite:a.db", "SELECT 1") gives
// {"db":"sqlite:a.db","query":"SELECT 1","values":[]}.
std::string select_args(const std::string& db, const std::string& query,
                        const std::string& values = "[]") {
  return R"({"db":)" + js(db) + R"(,"query":)" + js(query) + R"(,"values":)" + values + "}";
}

TEST_F(SqlE2eTest, LoadSelectAndCloseFromTheMainWindow) {
  // Rows come from an inline VALUES list, so no table is needed; with the bound 6, only Ribeye
  // (14) and Soup (6) pass minutes >= 6, Fries (5) drops out, and Soup's NULL station must arrive
  // as JSON null.
  const std::string menu =
      "WITH menu(item, station, minutes) AS (VALUES ('Ribeye', 'Grill', 14), ('Fries', 'Fryer', "
      "5), "
      "('Soup', NULL, 6)) SELECT item, station, minutes FROM menu WHERE minutes >= ? ORDER BY "
      "minutes DESC";
  // The cases run in this order in one page, each awaiting the last. The count of 0 after the
  // refused execute shows that CREATE TABLE never reached the file, the select after close meets
  // the closed pool, and loading again makes the same database usable.
  expect_cases({
      {{"plugin:sql|load", R"({"db":"sqlite:e2e.db"})"}, Expected::resolves("sqlite:e2e.db")},
      {{"plugin:sql|select", select_args("sqlite:e2e.db", menu, "[6]")},
       Expected::resolves(Json::parse(R"([{"item":"Ribeye","station":"Grill","minutes":14},
                                          {"item":"Soup","station":null,"minutes":6}])"))},
      {{"plugin:sql|select", select_args("sqlite:e2e.db", "SELECT name FROM sqlite_master")},
       Expected::resolves(Json::array())},
      {{"plugin:sql|execute", select_args("sqlite:e2e.db", "CREATE TABLE t(x)")},
       Expected::rejects("Command plugin:sql|execute not allowed by ACL")},
      {{"plugin:sql|select",
        select_args("sqlite:e2e.db", "SELECT count(*) AS n FROM sqlite_master")},
       Expected::resolves(Json::parse(R"([{"n":0}])"))},
      {{"plugin:sql|select", select_args("sqlite:e2e.db", "SELEC 1")},
       Expected::rejects_starting("error returned from database: (code: 1) ")},
      {{"plugin:sql|select", select_args("sqlite:e2e.dbx", "SELECT 1")},
       Expected::rejects("database sqlite:e2e.dbx not loaded")},
      {{"plugin:sql|close", R"({"db":"sqlite:e2e.db"})"}, Expected::resolves(true)},
      {{"plugin:sql|select", select_args("sqlite:e2e.db", "SELECT 1 AS one")},
       Expected::rejects("attempted to acquire a connection on a closed pool")},
      {{"plugin:sql|load", R"({"db":"sqlite:e2e.db"})"}, Expected::resolves("sqlite:e2e.db")},
      {{"plugin:sql|select", select_args("sqlite:e2e.db", "SELECT 1 AS one")},
       Expected::resolves(Json::parse(R"([{"one":1}])"))},
      {{"plugin:sql|close", "{}"}, Expected::resolves(true)},
  });
  // The database file lies under the config directory in app.tovira.kds and stays there after
  // close.
  EXPECT_TRUE(std::filesystem::is_regular_file(home_.config_dir() / "app.tovira.kds" / "e2e.db"));
}

TEST_F(SqlE2eTest, LoadRefusesBadDatabaseStrings) {
  // The scheme check is case-sensitive and a bare file name has no scheme; with autoCreate false a
  // missing file is refused, and a close needs a prior load.
  expect_cases({
      {{"plugin:sql|load", R"({"db":"postgres:x"})"},
       Expected::rejects("invalid connection url: postgres:x")},
      {{"plugin:sql|load", R"({"db":"SQLITE:x.db"})"},
       Expected::rejects("invalid connection url: SQLITE:x.db")},
      {{"plugin:sql|load", R"({"db":"x.db"})"}, Expected::rejects("invalid connection url: x.db")},
      {{"plugin:sql|load", R"({"db":"sqlite:missing.db","options":{"autoCreate":false}})"},
       Expected::rejects("database sqlite:missing.db does not exist")},
      {{"plugin:sql|load", "{}"}, Expected::rejects_starting("invalid args `db` for command ")},
      {{"plugin:sql|close", R"({"db":"sqlite:never.db"})"},
       Expected::rejects("database sqlite:never.db not loaded")},
  });
  // The refused load with autoCreate false must not have left an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(home_.config_dir() / "app.tovira.kds" / "missing.db"));
}

TEST_F(SqlE2eTest, SigtermEndsTheProgramWhileASelectRunsForever) {
  // It marks its start, then counts without end.
  const std::string endless =
      "INSERT INTO started VALUES (1); "
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) AS n FROM c";
  // The table is made through select, as execute is refused; the endless select is sent without
  // await, and the loop polls up to 600 times at 50 ms, about 30 seconds, for its marker row.
  const auto started = run(
      "const db = 'sqlite:endless.db';\n"
      "await call('plugin:sql|load', {db});\n"
      "await call('plugin:sql|select', {db, query: 'CREATE TABLE started(x)', values: []});\n"
      "call('plugin:sql|select', {db, query: " +
      js(endless) +
      ", values: []});\n"
      "for (let i = 0; i < 600; ++i) {\n"
      "  const seen = await call('plugin:sql|select',\n"
      "                          {db, query: 'SELECT count(*) AS n FROM started', values: []});\n"
      "  if (seen.ok && seen.value[0].n === 1) return true;\n"
      "  await sleep(50);\n"
      "}\n"
      "return false;");
  // Without proof that the endless select runs, the exit below would show nothing about it.
  ASSERT_EQ(started, true) << "the endless select never started";

  shell_->signal(SIGTERM);
  // Status 0 within 10 seconds is expected even though the select is still counting.
  EXPECT_EQ(shell_->wait_exit(std::chrono::seconds(10)), 0) << shell_->error_output();
  // Ended by the interrupt, not cut short by the exit deadline.
  EXPECT_EQ(shell_->error_output().find("the exit did not finish within"), std::string::npos)
      << shell_->error_output();
}

}  // namespace
}  // namespace tovira::e2e
