/*
 * Checks how select turns result rows into JSON text. Each value follows its SQLite storage class:
 * integers stay integers, reals print shortest with a point, text becomes a JSON string, blobs
 * become arrays of byte values, and NULL and non-finite reals become null. Declared column types
 * play no part. A repeated column name keeps its first position but takes the last value, and the
 * rows of every statement in one text join a single array in order.
 */
#include "sql_store/row_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "connection_fixture.hpp"

namespace tovira::sql_store {
namespace {

using testing::ConnectionFixture;

class RowConversion : public ConnectionFixture {};

TEST_F(RowConversion, ValuesFollowTheirStorageClass) {
  struct Case {
    const char* query;
    const char* rows;
  };
  for (const Case& c : {
           // 9e999 and -9e999 read as infinite reals and come back as null, like any non-finite
           // double; the two CAST-to-TEXT blobs also come back as null.
           Case{"SELECT NULL AS v", R"([{"v":null}])"},
           Case{"SELECT 42 AS v", R"([{"v":42}])"},
           Case{"SELECT -9223372036854775808 AS v", R"([{"v":-9223372036854775808}])"},
           Case{"SELECT 9223372036854775807 AS v", R"([{"v":9223372036854775807}])"},
           Case{"SELECT 5.0 AS v", R"([{"v":5.0}])"},
           Case{"SELECT 2.5 AS v", R"([{"v":2.5}])"},
           Case{"SELECT 0.1 + 0.2 AS v", R"([{"v":0.30000000000000004}])"},
           Case{"SELECT 1e300 * 10 AS v", R"([{"v":1e+301}])"},
           Case{"SELECT 9e999 AS v", R"([{"v":null}])"},
           Case{"SELECT -9e999 AS v", R"([{"v":null}])"},
           Case{"SELECT 'true' AS v", R"([{"v":"true"}])"},
           Case{"SELECT '' AS v", R"([{"v":""}])"},
           Case{"SELECT 'a\"b\\c' || char(10) || char(1) AS v", R"([{"v":"a\"b\\c\n\u0001"}])"},
           Case{"SELECT 'é€🍕' AS v", R"([{"v":"é€🍕"}])"},
           Case{"SELECT CAST(X'FF' AS TEXT) AS v", R"([{"v":null}])"},
           Case{"SELECT CAST(X'EDA080' AS TEXT) AS v", R"([{"v":null}])"},
           Case{"SELECT X'00FF' AS v", R"([{"v":[0,255]}])"},
           Case{"SELECT X'' AS v", R"([{"v":[]}])"},
           Case{"SELECT X'0A6364' AS v", R"([{"v":[10,99,100]}])"},
       }) {
    EXPECT_EQ(select(c.query), c.rows) << c.query;
  }
}

TEST_F(RowConversion, LargeValuesAndManyRows) {
  // Values larger than the writer's buffer and its escaping slices.
  const std::string quoted = select("SELECT replace(hex(zeroblob(30000)), '00', 'a\"') AS v");
  const auto text = nlohmann::json::parse(quoted);
  ASSERT_EQ(text[0]["v"].get<std::string>().size(), 60000u);
  EXPECT_EQ(text[0]["v"].get<std::string>().substr(0, 6), "a\"a\"a\"");

  const auto blob =
      nlohmann::json::parse(select("SELECT CAST(zeroblob(40000) || X'FF' AS BLOB) AS v"));
  // 40000 zero bytes followed by one 0xFF byte make a 40001-element array ending in 255.
  ASSERT_EQ(blob[0]["v"].size(), 40001u);
  EXPECT_EQ(blob[0]["v"][0], 0);
  EXPECT_EQ(blob[0]["v"][40000], 255);

  // A 70000-character column name must pass through whole as a JSON key.
  const std::string long_name(70000, 'n');
  const auto named =
      nlohmann::json::parse(select("SELECT 1 AS a, 2 AS \"" + long_name + "\", 3 AS b"));
  EXPECT_EQ(named[0][long_name], 2);
  EXPECT_EQ(named[0]["b"], 3);

  // The same text again, with a larger answer than the one before it.
  ASSERT_EQ(execute("CREATE TABLE t(v TEXT)"), "[0,0]");
  // Each round adds 5000 rows, so the same select text answers 5000, 10000 and then 15000 rows,
  // each time more than before.
  for (int round = 1; round <= 3; ++round) {
    execute(
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5000) "
        "INSERT INTO t SELECT 'row ' || n FROM c");
    const auto rows = nlohmann::json::parse(select("SELECT v FROM t"));
    ASSERT_EQ(rows.size(), 5000u * round);
    EXPECT_EQ(rows.back()["v"], "row 5000");
  }
}

TEST_F(RowConversion, DeclaredTypesPlayNoPart) {
  ASSERT_EQ(execute("CREATE TABLE t(flag BOOLEAN, at DATETIME, day DATE, amount NUMERIC)"),
            "[0,0]");
  execute(
      "INSERT INTO t VALUES (1, '2026-12-12 16:00:00', 20261212, 2.5), (0, 1765555200, "
      "'2026-12-12', '3')");
  // BOOLEAN and DATETIME declare nothing the writer uses: 1 and 0 stay integers, date text stays
  // text, and the NUMERIC '3' has already been stored as integer 3 by affinity.
  EXPECT_EQ(select("SELECT * FROM t"),
            R"([{"flag":1,"at":"2026-12-12 16:00:00","day":20261212,"amount":2.5},)"
            R"({"flag":0,"at":1765555200,"day":"2026-12-12","amount":3}])");
}

TEST_F(RowConversion, ColumnNamesOrderAndDuplicates) {
  struct Case {
    const char* query;
    const char* rows;
  };
  for (const Case& c : {
           // With two columns named x, the later value 2 wins.
           Case{"SELECT 1 AS x, 2 AS x", R"([{"x":2}])"},
           Case{"SELECT 1 AS b, 2 AS a, 3 AS b, 4 AS c", R"([{"b":3,"a":2,"c":4}])"},
           Case{"SELECT 1 + 1, 'q' AS \"we\"\"ird\"", R"([{"1 + 1":2,"we\"ird":"q"}])"},
           Case{"SELECT 1 AS z, 2 AS a, 3 AS m", R"([{"z":1,"a":2,"m":3}])"},
       }) {
    EXPECT_EQ(select(c.query), c.rows) << c.query;
  }
}

TEST_F(RowConversion, RowsOfEveryStatementInOrder) {
  ASSERT_EQ(execute("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2)"), "[2,2]");
  // Both SELECTs contribute rows in statement order; the INSERT between them adds no rows to the
  // answer, but the second SELECT already sees its value 30.
  EXPECT_EQ(select("SELECT a FROM t ORDER BY a; INSERT INTO t VALUES (3); "
                   "SELECT a * 10 AS b FROM t ORDER BY a DESC"),
            R"([{"a":1},{"a":2},{"b":30},{"b":20},{"b":10}])");
  EXPECT_EQ(select("SELECT a FROM t WHERE a > 100"), "[]");
  // A statement that returns no rows yields the empty array.
  EXPECT_EQ(select("UPDATE t SET a = a"), "[]");
  EXPECT_EQ(select(""), "[]");
}

}  // namespace
}  // namespace tovira::sql_store
