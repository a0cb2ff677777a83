#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira::config {

// The part of a URL that decides whether two pages belong together: scheme and
// host in lower case, and the port with the scheme's default filled in (-1 when
// the scheme has none and the URL names none).
struct Origin {
  std::string scheme;
  std::string host;
  int port = -1;

  friend bool operator==(const Origin&, const Origin&) = default;
};

// Fails with the parser's description when `url` is not an absolute URL.
Result<Origin> origin_of(std::string_view url);

// `reference` resolved against `base` as a URL reference: a path replaces the
// base's path, an absolute URL stays as it is.
Result<std::string> resolve_url_reference(std::string_view base, std::string_view reference);

}  // namespace tovira::config
