#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira::sql_store {

enum class OpenMode { ReadOnly, ReadWrite, ReadWriteCreate, Memory };
enum class CacheMode { Private, Shared };
enum class CreateFile { No, Yes };

// What a connection string says about how to open its database.
struct ConnectionOptions {
  // The decoded file name; for a private in-memory database, a name unique to
  // the parse that produced it, so that every connection of one pool shares it.
  std::string file_name;
  bool in_memory = false;
  OpenMode mode = OpenMode::ReadWrite;
  CacheMode cache = CacheMode::Private;
  bool immutable = false;
  std::optional<std::string> vfs;

  // The flags for sqlite3_open_v2. CreateFile::Yes adds creation, as used when
  // a database is created.
  int open_flags(CreateFile create) const;
  // The name handed to sqlite3_open_v2: the file name itself, or a "file:" URI
  // for an in-memory database, when "immutable" or "vfs" must reach SQLite, or
  // when the file name itself begins with "file:" (then encoded whole).
  std::string sqlite_file_name() const;
};

// Reads "sqlite:<file>?<parameters>". Failures are configuration errors, with
// the complete text web content receives.
Result<ConnectionOptions> parse_connection_string(std::string_view connection);

}  // namespace tovira::sql_store
