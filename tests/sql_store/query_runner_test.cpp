/*
 * Runs single- and multi-statement texts through ConnectionFixture's execute and select against a
 * table t with an integer primary key, a unique name and a quantity column. It checks execute's
 * answer, whose first number sums the rows each statement changed and whose second number is the
 * last inserted id. It also covers how a failure ends a run, triggers, foreign keys, transactions
 * written inside one text, and the bound on cached statements. A parameterised suite then checks
 * that a SELECT * already cached reports the columns after an add, drop or rename. The schema
 * change is made either through a separate raw connection or through an execute on the same
 * connection.
 */
#include "sql_store/query_runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "connection_fixture.hpp"

namespace tovira::sql_store {
namespace {

using testing::ConnectionFixture;
using testing::RawDatabase;

class QueryRunner : public ConnectionFixture {
 protected:
  // The base SetUp runs first; a failed ASSERT here stops the test before its body runs.
  void SetUp() override {
    ConnectionFixture::SetUp();
    ASSERT_EQ(execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT UNIQUE, qty INTEGER)"),
              "[0,0]");
  }
};

TEST_F(QueryRunner, RowsAffectedCountsWhatEachStatementChanged) {
  struct Case {
    const char* query;
    const char* values;
    const char* answer;
  };
  // The cases share one table and run in order, so ids carry over. After "c" and "d" the last id
  // is 4, and every later text that inserts nothing still answers 4. The first number counts only
  // real changes, so the two identical DELETEs count 1.
  for (const Case& c : {
           Case{"INSERT INTO t(name) VALUES ('a'); INSERT INTO t(name) VALUES ('b')", "[]",
                "[2,2]"},
           Case{"INSERT INTO t(name, qty) VALUES (?, 1), (?, 1)", R"(["c","d"])", "[2,4]"},
           // A statement that changes nothing adds nothing, even after an update.
           Case{"UPDATE t SET qty = 5 WHERE id <= 3; SELECT * FROM t", "[]", "[3,4]"},
           Case{"SELECT * FROM t", "[]", "[0,4]"},
           Case{"UPDATE t SET qty = 1 WHERE id > 100", "[]", "[0,4]"},
           Case{"DELETE FROM t WHERE id = 4; DELETE FROM t WHERE id = 4", "[]", "[1,4]"},
           Case{"CREATE TABLE other(x); DROP TABLE other", "[]", "[0,4]"},
           Case{"", "[]", "[0,0]"},
           Case{"  ;  -- nothing here\n ; /* or here */", "[]", "[0,0]"},
       }) {
    EXPECT_EQ(execute(c.query, c.values), c.answer) << c.query;
  }
}

TEST_F(QueryRunner, TriggerRowsAreNotTheStatementsOwn) {
  ASSERT_EQ(execute("CREATE TABLE log(msg); CREATE TRIGGER t_log AFTER INSERT ON t "
                    "BEGIN INSERT INTO log VALUES ('one'); INSERT INTO log VALUES ('two'); END"),
            "[0,0]");
  // The trigger writes two log rows, yet the answer counts only the one row the INSERT itself
  // added.
  EXPECT_EQ(execute("INSERT INTO t(name) VALUES ('x')"), "[1,1]");
  EXPECT_EQ(select("SELECT count(*) AS n FROM log"), R"([{"n":2}])");
}

TEST_F(QueryRunner, TheFirstFailureEndsTheRunAndEarlierStatementsStay) {
  // The second INSERT violates the unique name, so the run stops: the first row stays and the
  // third statement never runs.
  EXPECT_EQ(execute("INSERT INTO t(name) VALUES ('a'); INSERT INTO t(name) VALUES ('a'); "
                    "INSERT INTO t(name) VALUES ('never')"),
            "error returned from database: (code: 2067) UNIQUE constraint failed: t.name");
  EXPECT_EQ(select("SELECT name FROM t"), R"([{"name":"a"}])");
  // The syntax error in the second statement is reported only after the first statement has
  // inserted "b", so the count reaches 2.
  EXPECT_EQ(execute("INSERT INTO t(name) VALUES ('b'); SELEC oops"),
            "error returned from database: (code: 1) near \"SELEC\": syntax error");
  EXPECT_EQ(select("SELECT count(*) AS n FROM t"), R"([{"n":2}])");
  EXPECT_EQ(select("SELECT * FROM missing"),
            "error returned from database: (code: 1) no such table: missing");
}

TEST_F(QueryRunner, ForeignKeysAreEnforced) {
  ASSERT_EQ(execute("CREATE TABLE child(t_id INTEGER REFERENCES t(id))"), "[0,0]");
  // A child row pointing at id 99, which does not exist in t, is refused.
  EXPECT_EQ(execute("INSERT INTO child VALUES (99)"),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
}

TEST_F(QueryRunner, ATextMayCreateWhatItsLaterStatementsUse) {
  EXPECT_EQ(execute("CREATE TABLE n(x); INSERT INTO n VALUES (1); INSERT INTO n VALUES (2)"),
            "[2,2]");
  // The cached statements of the same text must survive the schema change.
  EXPECT_EQ(execute("DROP TABLE n"), "[0,2]");
  EXPECT_EQ(execute("CREATE TABLE n(x); INSERT INTO n VALUES (1); INSERT INTO n VALUES (2)"),
            "[2,2]");
}

TEST_F(QueryRunner, ATransactionInOneTextCommitsOrRollsBack) {
  EXPECT_EQ(execute("BEGIN; INSERT INTO t(name) VALUES ('a'); INSERT INTO t(name) VALUES ('b'); "
                    "COMMIT"),
            "[2,2]");
  // ROLLBACK undoes "c", yet the answer still counts its one change and id 3, because the count is
  // taken statement by statement.
  EXPECT_EQ(execute("BEGIN; INSERT INTO t(name) VALUES ('c'); ROLLBACK"), "[1,3]");
  EXPECT_EQ(select("SELECT name FROM t ORDER BY id"), R"([{"name":"a"},{"name":"b"}])");
}

TEST_F(QueryRunner, TheStatementCacheStaysBounded) {
  // 150 distinct texts of two statements each offer more statements than the cache may hold; the
  // count afterwards must stay within kCachedStatements but above zero.
  for (int i = 0; i < 150; ++i) {
    ASSERT_EQ(select("SELECT " + std::to_string(i) + " AS v; SELECT 1 AS w"),
              "[{\"v\":" + std::to_string(i) + "},{\"w\":1}]");
  }
  EXPECT_LE(connection_->statements().statement_count(), Connection::kCachedStatements);
  EXPECT_GT(connection_->statements().statement_count(), 0u);
  for (int i = 0; i < 150; ++i) {
    // Texts that fail to prepare must not grow the cache past its bound either.
    ASSERT_TRUE(select("SELEC " + std::to_string(i)).starts_with("error returned"));
  }
  EXPECT_LE(connection_->statements().statement_count(), Connection::kCachedStatements);
}

struct SchemaChange {
  const char* name;
  const char* alter;
  // Each change pairs its ALTER with the rows SELECT * must answer after it.
  const char* rows;  // what `SELECT * FROM s` answers after it
};

enum class ChangedThrough { AnotherConnection, AnExecuteOnThisOne };

class ACachedSelectAfterASchemaChange
    : public ConnectionFixture,
      public ::testing::WithParamInterface<std::tuple<SchemaChange, ChangedThrough>> {};

TEST_P(ACachedSelectAfterASchemaChange, AnswersTheNewColumns) {
  const auto& [change, through] = GetParam();
  ASSERT_EQ(execute("CREATE TABLE s(a, b); INSERT INTO s VALUES (1, 2)"), "[1,1]");
  // This first select prepares and caches the statement while the table still has only the columns
  // a and b.
  ASSERT_EQ(select("SELECT * FROM s"), R"([{"a":1,"b":2}])");
  if (through == ChangedThrough::AnotherConnection) {
    // The raw connection makes the change outside the fixture's connection and is closed when this
    // block ends, before the select runs again.
    RawDatabase other(file());
    other.exec(change.alter);
  } else {
    // The ALTER changes no rows; the last inserted id stays 1 from the earlier insert.
    ASSERT_EQ(execute(change.alter), "[0,1]");
  }
  EXPECT_EQ(select("SELECT * FROM s"), change.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ACachedSelectAfterASchemaChange,
    ::testing::Combine(
        ::testing::Values(SchemaChange{"AddColumn", "ALTER TABLE s ADD COLUMN c DEFAULT 3",
                                       R"([{"a":1,"b":2,"c":3}])"},
                          SchemaChange{"DropColumn", "ALTER TABLE s DROP COLUMN b", R"([{"a":1}])"},
                          SchemaChange{"RenameColumn", "ALTER TABLE s RENAME COLUMN b TO renamed",
                                       R"([{"a":1,"renamed":2}])"}),
        ::testing::Values(ChangedThrough::AnotherConnection, ChangedThrough::AnExecuteOnThisOne)),
    [](const auto& info) {
      // Test names join the change and the route, for example "AddColumnThroughAnotherConnection".
      const bool other = std::get<1>(info.param) == ChangedThrough::AnotherConnection;
      return std::string{std::get<0>(info.param).name} +
             (other ? "ThroughAnotherConnection" : "ThroughAnExecute");
    });

}  // namespace
}  // namespace tovira::sql_store
