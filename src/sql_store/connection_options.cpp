/*
 * Turns a "sqlite:" connection string into ConnectionOptions, and those options into SQLite open
 * flags and a file name. parse_connection_string strips the scheme prefixes, percent-decodes the
 * file name or gives ":memory:" a unique shared name, then applies form-encoded query pairs in
 * order through apply_parameter, so a later pair overrides an earlier one. Connection::open reads
 * open_flags and sqlite_file_name together: the flags always allow URIs, so sqlite_file_name
 * returns the plain name only when no URI parameter is needed and the name cannot be read as a
 * URI.
 */
#include "sql_store/connection_options.hpp"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "sql_store/store_errors.hpp"
#include "support/utf8.hpp"

namespace tovira::sql_store {

namespace {

constexpr std::string_view kMemoryName = ":memory:";
constexpr std::string_view kUriScheme = "file:";

// -1 marks a character that is not a hex digit, which makes percent_decode keep the "%" literally.
int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Decodes %HH escapes; a "%" without two hex digits after it stays as it is,
// so a file named "100%.db" still works.
std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must exist: "%41" has i + 2 = 2 < 3 and decodes, while a trailing "%4" has 2 < 2
    // false and is copied as is.
    if (c == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For "%2F" this is 2 * 16 + 15 = 47, the byte '/'.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    // plus_is_space is true only for query keys and values; a "+" in the file name stays a "+".
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Every byte that is not unreserved becomes %HH in uppercase hex, so a space becomes "%20";
// keep_slash leaves "/" alone so path separators keep their meaning.
std::string percent_encode(std::string_view text, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c) || (keep_slash && c == '/')) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

Error unknown_value(std::string_view key, std::string_view value) {
  std::string reason = "unknown value \"";
  reason.append(value).append("\" for `").append(key).append("`");
  return errors::configuration(reason);
}

Error unknown_key(std::string_view key) {
  std::string reason = "unknown query parameter `";
  reason.append(key).append("` while parsing connection URL");
  return errors::configuration(reason);
}

Status apply_parameter(ConnectionOptions& options, std::string_view key, std::string_view value) {
  if (key == "mode") {
    if (value == "ro") {
      options.mode = OpenMode::ReadOnly;
    } else if (value == "rw") {
      options.mode = OpenMode::ReadWrite;
    } else if (value == "rwc") {
      options.mode = OpenMode::ReadWriteCreate;
    } else if (value == "memory") {
      options.mode = OpenMode::Memory;
      options.in_memory = true;
      // mode=memory also sets in_memory and a shared cache, though a later cache=private pair
      // still overrides the cache since pairs apply in order.
      options.cache = CacheMode::Shared;
    } else {
      return unknown_value(key, value);
    }
  } else if (key == "cache") {
    if (value == "private") {
      options.cache = CacheMode::Private;
    } else if (value == "shared") {
      options.cache = CacheMode::Shared;
    } else {
      return unknown_value(key, value);
    }
  } else if (key == "immutable") {
    if (value == "true" || value == "1") {
      options.immutable = true;
    } else if (value == "false" || value == "0") {
      options.immutable = false;
    } else {
      return unknown_value(key, value);
    }
  } else if (key == "vfs") {
    // The VFS name is stored as given; SQLite reports an unknown one when the connection opens.
    options.vfs = std::string{value};
  } else {
    return unknown_key(key);
  }
  return ok_status();
}

}  // namespace

int ConnectionOptions::open_flags(CreateFile create) const {
  // URIs are always allowed, which is why sqlite_file_name must encode any name starting with
  // "file:".
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
  switch (mode) {
    case OpenMode::ReadOnly:
      flags |= SQLITE_OPEN_READONLY;
      break;
    case OpenMode::ReadWrite:
      flags |= SQLITE_OPEN_READWRITE;
      break;
    case OpenMode::ReadWriteCreate:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
    case OpenMode::Memory:
      flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
  }
  // SQLite refuses read-only with create as misuse; a missing file opened
  // read-only must fail as a file that cannot be opened.
  if (create == CreateFile::Yes && mode != OpenMode::ReadOnly)
    flags |= SQLITE_OPEN_CREATE;
  if (in_memory)
    flags |= SQLITE_OPEN_MEMORY;
  // The cache mode is always stated explicitly: private unless shared was chosen.
  flags |= cache == CacheMode::Shared ? SQLITE_OPEN_SHAREDCACHE : SQLITE_OPEN_PRIVATECACHE;
  return flags;
}

std::string ConnectionOptions::sqlite_file_name() const {
  // Connections are opened with URIs allowed, so SQLite would read a name
  // beginning with "file:" as a URI of its own, with parameters the
  // connection string never allowed. Encoded whole into a URI, no character
  // of it is URI syntax and it names the file literally.
  const bool reads_as_uri = file_name.starts_with(kUriScheme);
  // A plain name such as "app.db" with no memory, immutable or vfs option is returned untouched.
  if (!in_memory && !immutable && !vfs && !reads_as_uri)
    return file_name;
  // SQLite shares an in-memory database between connections only when it is
  // named by a URI, and reads "immutable" and "vfs" only from one.
  std::vector<std::string> parameters;
  if (in_memory) {
    parameters.emplace_back("mode=memory");
    parameters.emplace_back(cache == CacheMode::Shared ? "cache=shared" : "cache=private");
  }
  if (immutable)
    parameters.emplace_back("immutable=true");
  if (vfs)
    parameters.push_back("vfs=" + percent_encode(*vfs, false));
  std::string uri{kUriScheme};
  // A name that reads as a URI is encoded with its slashes too: "file:x.db" becomes
  // "file:file%3Ax.db". A memory name gives "file:tovira-memory-1?mode=memory&cache=shared".
  uri += percent_encode(file_name, !reads_as_uri);
  // The first parameter follows "?", each later one "&".
  char separator = '?';
  for (const auto& parameter : parameters) {
    uri.push_back(separator);
    uri += parameter;
    separator = '&';
  }
  return uri;
}

Result<ConnectionOptions> parse_connection_string(std::string_view connection) {
  while (connection.starts_with("sqlite://"))
    connection.remove_prefix(9);
  while (connection.starts_with("sqlite:"))
    connection.remove_prefix(7);

  const auto question = connection.find('?');
  const std::string_view name = connection.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view{} : connection.substr(question + 1);

  ConnectionOptions options;
  if (name == kMemoryName) {
    // The atomic counter gives each ":memory:" parse its own shared database, the first named
    // "tovira-memory-1", even when parses run on several threads.
    static std::atomic<std::uint64_t> sequence{0};
    options.file_name = "tovira-memory-" + std::to_string(sequence.fetch_add(1) + 1);
    options.in_memory = true;
    options.mode = OpenMode::Memory;
    options.cache = CacheMode::Shared;
  } else {
    options.file_name = percent_decode(name, false);
    // Checked after decoding, since an escape like "%FF" can produce bytes that are not UTF-8.
    if (!is_valid_utf8(options.file_name)) {
      return errors::configuration("the file name is not valid UTF-8 after percent-decoding");
    }
  }

  // Form-urlencoded pairs, applied in order.
  std::size_t start = 0;
  // An empty query skips the loop; a trailing "&" yields one empty pair, which is skipped.
  while (start <= query.size() && !query.empty()) {
    const auto amp = query.find('&', start);
    // When no "&" follows, amp is npos, amp - start is huge, and substr takes the rest of the
    // query.
    const std::string_view pair = query.substr(start, amp - start);
    if (!pair.empty()) {
      const auto equals = pair.find('=');
      const std::string key = percent_decode(pair.substr(0, equals), true);
      // A key without "=" gets an empty value, which fails for mode, cache and immutable but sets
      // vfs to an empty name.
      const std::string value = equals == std::string_view::npos
                                    ? std::string{}
                                    : percent_decode(pair.substr(equals + 1), true);
      TRY(apply_parameter(options, key, value));
    }
    if (amp == std::string_view::npos)
      break;
    start = amp + 1;
  }
  return options;
}

}  // namespace tovira::sql_store
