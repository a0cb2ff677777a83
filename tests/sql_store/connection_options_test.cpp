/*
 * Table-driven tests of parse_connection_string and of the two things built from its options: the
 * flags for SQLite's open and the name SQLite is given. Accepted strings check each parsed field,
 * and rejected ones check the exact error text. The flag and name tables run parsed options
 * through open_flags and sqlite_file_name, so a case stops at parsing first if the string itself
 * is refused.
 */
#include "sql_store/connection_options.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tovira::sql_store {
namespace {

struct ParseCase {
  const char* connection;
  const char* file_name;
  OpenMode mode;
  CacheMode cache;
  bool immutable;
  const char* vfs;  // nullptr: none
};

class ParsesConnectionString : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsesConnectionString, IntoOptions) {
  const ParseCase& c = GetParam();
  auto parsed = parse_connection_string(c.connection);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const ConnectionOptions& options = parsed.value();
  EXPECT_EQ(options.file_name, c.file_name);
  EXPECT_EQ(options.mode, c.mode);
  EXPECT_EQ(options.cache, c.cache);
  EXPECT_EQ(options.immutable, c.immutable);
  EXPECT_EQ(options.vfs.has_value(), c.vfs != nullptr);
  // The guard avoids dereferencing an absent vfs after the line above has already reported the
  // mismatch.
  if (c.vfs != nullptr && options.vfs) {
    EXPECT_EQ(*options.vfs, c.vfs);
  }
  // No string in this table asks for memory, so each must come back as a file.
  EXPECT_FALSE(options.in_memory);
}

// With no parameters the mode is read-write, the cache private and immutable off. Later duplicates
// of a parameter win, and the empty segment in "&&" is skipped. In the vfs value "+" does decode
// to a space.
INSTANTIATE_TEST_SUITE_P(
    Table, ParsesConnectionString,
    ::testing::Values(ParseCase{"sqlite:/cfg/orders.db", "/cfg/orders.db", OpenMode::ReadWrite,
                                CacheMode::Private, false, nullptr},
                      // Every leading "sqlite://" goes, then every "sqlite:".
                      ParseCase{"sqlite://x.db", "x.db", OpenMode::ReadWrite, CacheMode::Private,
                                false, nullptr},
                      ParseCase{"sqlite://sqlite://sqlite:sqlite:x.db", "x.db", OpenMode::ReadWrite,
                                CacheMode::Private, false, nullptr},
                      ParseCase{"/plain/x.db", "/plain/x.db", OpenMode::ReadWrite,
                                CacheMode::Private, false, nullptr},
                      ParseCase{"sqlite:/d/my%20data.db", "/d/my data.db", OpenMode::ReadWrite,
                                CacheMode::Private, false, nullptr},
                      ParseCase{"sqlite:/d/caf%C3%A9.db", "/d/caf\xC3\xA9.db", OpenMode::ReadWrite,
                                CacheMode::Private, false, nullptr},
                      // A "+" in the file name is not a space, and a stray "%" stays.
                      ParseCase{"sqlite:/d/a+b%.db", "/d/a+b%.db", OpenMode::ReadWrite,
                                CacheMode::Private, false, nullptr},
                      ParseCase{"sqlite:/d/x.db?mode=ro", "/d/x.db", OpenMode::ReadOnly,
                                CacheMode::Private, false, nullptr},
                      ParseCase{"sqlite:/d/x.db?mode=rwc", "/d/x.db", OpenMode::ReadWriteCreate,
                                CacheMode::Private, false, nullptr},
                      ParseCase{"sqlite:/d/x.db?mode=ro&mode=rw", "/d/x.db", OpenMode::ReadWrite,
                                CacheMode::Private, false, nullptr},
                      ParseCase{"sqlite:/d/x.db?cache=shared", "/d/x.db", OpenMode::ReadWrite,
                                CacheMode::Shared, false, nullptr},
                      ParseCase{"sqlite:/d/x.db?cache=shared&cache=private", "/d/x.db",
                                OpenMode::ReadWrite, CacheMode::Private, false, nullptr},
                      ParseCase{"sqlite:/d/x.db?immutable=1", "/d/x.db", OpenMode::ReadWrite,
                                CacheMode::Private, true, nullptr},
                      ParseCase{"sqlite:/d/x.db?immutable=true&immutable=0", "/d/x.db",
                                OpenMode::ReadWrite, CacheMode::Private, false, nullptr},
                      ParseCase{"sqlite:/d/x.db?vfs=unix-none&&mode=ro", "/d/x.db",
                                OpenMode::ReadOnly, CacheMode::Private, false, "unix-none"},
                      ParseCase{"sqlite:/d/x.db?vfs=my+vfs%21", "/d/x.db", OpenMode::ReadWrite,
                                CacheMode::Private, false, "my vfs!"}));

struct RejectCase {
  const char* connection;
  const char* error;
};

class RejectsConnectionString : public ::testing::TestWithParam<RejectCase> {};

// The error must match exactly, the prefix and the backticked name included.
TEST_P(RejectsConnectionString, WithConfigurationError) {
  auto parsed = parse_connection_string(GetParam().connection);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), GetParam().error);
}

// Parameter names and values are case-sensitive, a name with no "=" counts as an empty value, and
// a decoded file name that is not UTF-8 is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RejectsConnectionString,
    ::testing::Values(
        RejectCase{"sqlite:x.db?foo=1",
                   "error with configuration: unknown query parameter `foo` while parsing "
                   "connection URL"},
        RejectCase{"sqlite:x.db?mode=ro&Mode=ro",
                   "error with configuration: unknown query parameter `Mode` while parsing "
                   "connection URL"},
        RejectCase{"sqlite:x.db?mode=RO",
                   "error with configuration: unknown value \"RO\" for `mode`"},
        RejectCase{"sqlite:x.db?mode", "error with configuration: unknown value \"\" for `mode`"},
        RejectCase{"sqlite:x.db?cache=none",
                   "error with configuration: unknown value \"none\" for `cache`"},
        RejectCase{"sqlite:x.db?immutable=yes",
                   "error with configuration: unknown value \"yes\" for `immutable`"},
        RejectCase{"sqlite:%FF.db",
                   "error with configuration: the file name is not valid UTF-8 after "
                   "percent-decoding"}));

// Each ":memory:" parse gets its own name, so separate parses do not share a database. The shared
// cache lets connections opened from one set of options reach the same in-memory database.
TEST(ConnectionOptions, MemoryNameIsUniquePerParseAndSharesItsCache) {
  auto first = parse_connection_string("sqlite::memory:");
  auto second = parse_connection_string("sqlite::memory:");
  // ASSERT stops the test before value() is read on a failed parse.
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_TRUE(first.value().in_memory);
  EXPECT_EQ(first.value().cache, CacheMode::Shared);
  EXPECT_NE(first.value().file_name, second.value().file_name);
  EXPECT_TRUE(first.value().open_flags(CreateFile::No) & SQLITE_OPEN_MEMORY);
  EXPECT_TRUE(first.value().open_flags(CreateFile::No) & SQLITE_OPEN_SHAREDCACHE);
  EXPECT_EQ(first.value().sqlite_file_name(),
            "file:" + first.value().file_name + "?mode=memory&cache=shared");
}

// mode=memory keeps the path text as the name but switches to memory with a shared cache.
TEST(ConnectionOptions, ModeMemoryIsInMemoryWithSharedCache) {
  auto parsed = parse_connection_string("sqlite:/d/x.db?mode=memory");
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed.value().in_memory);
  EXPECT_EQ(parsed.value().cache, CacheMode::Shared);
  EXPECT_EQ(parsed.value().sqlite_file_name(), "file:/d/x.db?mode=memory&cache=shared");
}

struct FlagsCase {
  const char* connection;
  CreateFile create;
  int expected;
};

class OpenFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(OpenFlags, FollowModeCacheAndCreation) {
  auto parsed = parse_connection_string(GetParam().connection);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().open_flags(GetParam().create), GetParam().expected);
}

// These two flags appear in every expected value below.
constexpr int kAlways = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;

// Creation adds SQLITE_OPEN_CREATE only to read-write, and mode=rwc adds it even when creation is
// not asked. A shared cache replaces the private-cache flag.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenFlags,
    ::testing::Values(
        FlagsCase{"sqlite:/x.db", CreateFile::No,
                  kAlways | SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE},
        FlagsCase{"sqlite:/x.db", CreateFile::Yes,
                  kAlways | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE},
        FlagsCase{"sqlite:/x.db?mode=ro", CreateFile::No,
                  kAlways | SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE},
        // Read-only never creates, so a missing file fails to open.
        FlagsCase{"sqlite:/x.db?mode=ro", CreateFile::Yes,
                  kAlways | SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE},
        FlagsCase{"sqlite:/x.db?mode=rwc", CreateFile::No,
                  kAlways | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE},
        FlagsCase{"sqlite:/x.db?cache=shared", CreateFile::No,
                  kAlways | SQLITE_OPEN_READWRITE | SQLITE_OPEN_SHAREDCACHE}));

struct NameCase {
  const char* connection;
  const char* sqlite_name;
};

class SqliteFileName : public ::testing::TestWithParam<NameCase> {};

// A plain path reaches SQLite decoded and unchanged, even with "?" in it, since SQLite reads a
// name as a URI only when it starts with "file:". Immutable or vfs need the URI form, where the
// path is percent-encoded again, immutable comes before vfs whatever the input order, and a true
// value is written "true".
TEST_P(SqliteFileName, IsAUriOnlyForImmutableVfsOrANameThatSqliteWouldReadAsOne) {
  auto parsed = parse_connection_string(GetParam().connection);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().sqlite_file_name(), GetParam().sqlite_name);
}

// For example, "sqlite:file:x.db%3Fnolock=1" decodes to "file:x.db?nolock=1", which SQLite would
// read as a URI with a nolock parameter; encoded whole it becomes "file:file%3Ax.db%3Fnolock%3D1".
// Likewise "x%2525" decodes to "x%25" and is encoded back to "x%2525".
INSTANTIATE_TEST_SUITE_P(
    Table, SqliteFileName,
    ::testing::Values(
        NameCase{"sqlite:/d/my%20x.db", "/d/my x.db"},
        NameCase{"sqlite:/d/my%20x.db?immutable=false", "/d/my x.db"},
        NameCase{"sqlite:/d/my%20x.db?immutable=true", "file:/d/my%20x.db?immutable=true"},
        NameCase{"sqlite:/d/a%3Fb", "/d/a?b"},
        NameCase{"sqlite:/d/x%23.db?vfs=unix", "file:/d/x%23.db?vfs=unix"},
        NameCase{"sqlite:/d/x.db?vfs=unix&immutable=1", "file:/d/x.db?immutable=true&vfs=unix"},
        // A name beginning with "file:" is encoded whole, so none of it is URI syntax.
        NameCase{"sqlite:file:x.db%3Fnolock=1", "file:file%3Ax.db%3Fnolock%3D1"},
        NameCase{"sqlite:file:/d/x%2525.db%23f", "file:file%3A%2Fd%2Fx%2525.db%23f"},
        NameCase{"sqlite:file:x.db?immutable=1", "file:file%3Ax.db?immutable=true"},
        NameCase{"sqlite:/d/file:x.db", "/d/file:x.db"},
        // SQLite takes only a lowercase "file:" as a URI.
        NameCase{"sqlite:FILE:x.db%3Fnolock=1", "FILE:x.db?nolock=1"}));

}  // namespace
}  // namespace tovira::sql_store
