/*
 * Tests how JSON arguments become SQLite parameters. bound_values maps each element by its JSON
 * kind. The ConnectionFixture's execute and select helpers then show how those values are stored
 * under column affinity, how ?, ?N and $N placeholders are numbered, and which placeholder forms
 * fail a command. They also check that a cached statement's parameters left unbound read as NULL.
 * Each answer is compared as text: execute's two-number array, select's rows, or the error
 * message.
 */
#include "sql_store/parameter_binding.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "connection_fixture.hpp"

namespace tovira::sql_store {
namespace {

using testing::ConnectionFixture;

TEST(BoundValues, FollowTheJsonKind) {
  // Every number binds as Real, so 9007199254740993, one above 2^53, becomes the double
  // 9007199254740992.0 checked below; booleans bind as the text "true" or "false".
  const auto values = bound_values(nlohmann::json::parse(
      R"([null, true, false, 5, -7, 2.5, 9007199254740993, "", "héllo", [1, 2.5, null],
          {"b": 1, "a": [1, 2.5, null]}])"));
  using Kind = BoundValue::Kind;
  ASSERT_EQ(values.size(), 11u);
  EXPECT_EQ(values[0].kind, Kind::Null);
  EXPECT_EQ(values[1].kind, Kind::Text);
  EXPECT_EQ(values[1].text, "true");
  EXPECT_EQ(values[2].text, "false");
  EXPECT_EQ(values[3].kind, Kind::Real);
  EXPECT_EQ(values[3].real, 5.0);
  EXPECT_EQ(values[4].real, -7.0);
  EXPECT_EQ(values[5].real, 2.5);
  EXPECT_EQ(values[6].real, 9007199254740992.0);
  EXPECT_EQ(values[7].kind, Kind::Text);
  EXPECT_EQ(values[7].text, "");
  EXPECT_EQ(values[8].text, "héllo");
  // Arrays and objects become compact JSON text with object keys sorted, as in {"a":...,"b":1}.
  EXPECT_EQ(values[9].text, "[1,2.5,null]");
  EXPECT_EQ(values[10].text, R"({"a":[1,2.5,null],"b":1})");
}

class Binding : public ConnectionFixture {};

TEST_F(Binding, StoredValuesFollowColumnAffinity) {
  // A CREATE TABLE changes no rows and inserts none, hence "[0,0]".
  ASSERT_EQ(execute("CREATE TABLE t(i INTEGER, s TEXT, r REAL, b BLOB, n NUMERIC)"), "[0,0]");
  struct Case {
    const char* values;
    const char* stored;  // typeof() and value of each column
  };
  for (
      const Case& c : {
          // Integer 5 binds as the real 5.0: INTEGER and NUMERIC affinity turn it back into
          // integer 5, TEXT stores the text "5.0", and the BLOB column keeps the real unchanged.
          Case{
              "[5, 5, 5, 5, 5]",
              R"([{"i":"integer|5","s":"text|5.0","r":"real|5.0","b":"real|5.0","n":"integer|5"}])"},
          Case{"[2.5, 2.5, 2.5, 2.5, 2.5]",
               R"([{"i":"real|2.5","s":"text|2.5","r":"real|2.5","b":"real|2.5","n":"real|2.5"}])"},
          Case{
              "[true, false, true, false, true]",
              R"([{"i":"text|true","s":"text|false","r":"text|true","b":"text|false","n":"text|true"}])"},
          Case{R"(["12", "", "x", null, "1e3"])",
               R"([{"i":"integer|12","s":"text|","r":"text|x","b":"null|","n":"integer|1000"}])"},
          Case{
              "[9007199254740993, 0, 0, 0, 0]",
              R"([{"i":"integer|9007199254740992","s":"text|0.0","r":"real|0.0","b":"real|0.0","n":"integer|0"}])"},
      }) {
    // The table is emptied before each case so the select sees exactly the one row inserted.
    ASSERT_TRUE(execute("DELETE FROM t").starts_with("["));
    const std::string inserted = execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)", c.values);
    // The answer must begin "[1," because the insert changes exactly one row.
    ASSERT_EQ(inserted.substr(0, 3), "[1,") << inserted;
    EXPECT_EQ(
        select(
            "SELECT typeof(i) || '|' || ifnull(i, '') AS i, typeof(s) || '|' || ifnull(s, '') AS s,"
            " typeof(r) || '|' || ifnull(r, '') AS r, typeof(b) || '|' || ifnull(b, '') AS b,"
            " typeof(n) || '|' || ifnull(n, '') AS n FROM t"),
        c.stored)
        << c.values;
  }
}

TEST_F(Binding, ObjectsAndArraysBindAsCompactJsonText) {
  ASSERT_EQ(execute("CREATE TABLE t(v TEXT)"), "[0,0]");
  execute("INSERT INTO t VALUES (?), (?)", R"([{"b": 1, "a": [1, 2.5, null]}, [ "x" , {} ]])");
  EXPECT_EQ(select("SELECT v FROM t"),
            R"([{"v":"{\"a\":[1,2.5,null],\"b\":1}"},{"v":"[\"x\",{}]"}])");
}

TEST_F(Binding, PlaceholderNumbering) {
  struct Case {
    const char* query;
    const char* values;
    const char* rows;
  };
  // The value 1 comes back as 1.0 because numbers bind as Real; the $ placeholder numbered far
  // beyond any argument leaves both itself and the following ? NULL, as its expected row shows.
  for (const Case& c : {
           // Missing arguments leave the rest NULL; extra ones are ignored.
           Case{"SELECT ? AS a, ? AS b, ? AS c", "[1]", R"([{"a":1.0,"b":null,"c":null}])"},
           Case{"SELECT ? AS a, ? AS b, ? AS c", "[1,2,3,4]", R"([{"a":1.0,"b":2.0,"c":3.0}])"},
           Case{"SELECT ?2 AS a, ?1 AS b", R"(["x","y"])", R"([{"a":"y","b":"x"}])"},
           // Binding goes by parameter index and stops at the first number past the end.
           Case{"SELECT ?2 AS a, ?1 AS b", R"(["x"])", R"([{"a":null,"b":"x"}])"},
           Case{"SELECT ?1 AS a, ?3 AS b, ?2 AS c", R"(["x","y"])",
                R"([{"a":"x","b":null,"c":"y"}])"},
           Case{"SELECT $2 AS a, $1 AS b, $1 AS c", R"(["x","y"])",
                R"([{"a":"y","b":"x","c":"x"}])"},
           Case{"SELECT $1abc AS a", R"(["x"])", R"([{"a":"x"}])"},
           Case{"SELECT $99999999999999999999999 AS a, ? AS b", R"(["x"])",
                R"([{"a":null,"b":null}])"},
           // Anonymous numbering runs on across statements; $N does not.
           Case{"SELECT ? AS a; SELECT ? AS b", "[1,2]", R"([{"a":1.0},{"b":2.0}])"},
           Case{"SELECT $1 AS a; SELECT $1 AS b", "[1,2]", R"([{"a":1.0},{"b":1.0}])"},
           Case{"SELECT ? AS a, ? AS b; SELECT ? AS c", "[1,2]",
                R"([{"a":1.0,"b":2.0},{"c":null}])"},
       }) {
    EXPECT_EQ(select(c.query, c.values), c.rows) << c.query << " " << c.values;
  }
}

// Each unsupported form fails the whole command with a fixed prefix naming the placeholder; only
// the closing parenthesis of the tail is checked, not its contents.
TEST_F(Binding, UnsupportedPlaceholdersFailTheCommand) {
  struct Case {
    const char* query;
    const char* prefix;
  };
  for (const Case& c : {
           Case{"SELECT :a",
                "encountered unexpected or invalid data: unsupported SQL parameter format: :a ("},
           Case{"SELECT @a",
                "encountered unexpected or invalid data: unsupported SQL parameter format: @a ("},
           Case{"SELECT $a",
                "encountered unexpected or invalid data: parameters with non-integer names are not "
                "currently supported: a ("},
           Case{"SELECT $0",
                "encountered unexpected or invalid data: parameter $0 does not name an argument: "
                "numbering starts at $1 ("},
       }) {
    // select hands back the error message as its answer text, so the prefix check works on plain
    // strings.
    const std::string error = select(c.query, "[1]");
    EXPECT_TRUE(error.starts_with(c.prefix)) << error;
    EXPECT_TRUE(error.ends_with(")")) << error;
  }
}

// The first INSERT has already run when the second statement's :name is met, so its row stays even
// though the command as a whole fails.
TEST_F(Binding, APlaceholderErrorLeavesEarlierStatementsApplied) {
  ASSERT_EQ(execute("CREATE TABLE t(x)"), "[0,0]");
  const std::string error =
      execute("INSERT INTO t VALUES (?); INSERT INTO t VALUES (:name)", "[1]");
  EXPECT_TRUE(error.starts_with("encountered unexpected or invalid data: ")) << error;
  EXPECT_EQ(select("SELECT x FROM t"), R"([{"x":1.0}])");
}

// 2.5 cannot become an integer rowid, so SQLite refuses it with a datatype mismatch; 7 binds as
// the real 7.0, converts cleanly, and the answer's second number shows the new id 7.
TEST_F(Binding, FractionIntoIntegerPrimaryKeyIsADatatypeMismatch) {
  ASSERT_EQ(execute("CREATE TABLE t(id INTEGER PRIMARY KEY)"), "[0,0]");
  EXPECT_EQ(execute("INSERT INTO t VALUES (?)", "[2.5]"),
            "error returned from database: (code: 20) datatype mismatch");
  EXPECT_EQ(execute("INSERT INTO t VALUES (?)", "[7]"), "[1,7]");
}

TEST_F(Binding, UnboundParametersOfAReusedStatementAreNull) {
  // The statement is cached: the second run must not see the first run's value.
  EXPECT_EQ(select("SELECT ? AS a", "[1]"), R"([{"a":1.0}])");
  // With an empty values array nothing is bound, so the reused statement must read its parameter
  // as NULL.
  EXPECT_EQ(select("SELECT ? AS a", "[]"), R"([{"a":null}])");
}

}  // namespace
}  // namespace tovira::sql_store
