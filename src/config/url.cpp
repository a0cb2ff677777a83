/*
 * Parses absolute URLs into origins and resolves URL references, using GLib's GUri parser. Inputs
 * are checked for NUL before being handed to the parser as C strings. GLib allocations and errors
 * are held in owning handles, so every return path frees them.
 */
#include "config/url.hpp"

#include <glib.h>

#include "support/glib_handles.hpp"

namespace tovira::config {

namespace {

// Shared by both entry points, which refuse any address holding a NUL byte.
constexpr const char* kNulInUrl = "URL contains a NUL character";

// Only web and WebSocket schemes have a default; "file" gives -1.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  return -1;
}

// A null input, such as the host of a URL that has none, becomes an empty string.
std::string ascii_lower(const char* text) {
  if (text == nullptr)
    return {};
  GCharsPtr lower(g_ascii_strdown(text, -1));
  return lower.get();
}

std::string_view trim_ascii_white_space(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\f\r";
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos)
    return {};
  // "  /kds\n" becomes "/kds"; an all-white-space input becomes empty.
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace

Result<Origin> origin_of(std::string_view url) {
  if (url.find('\0') != std::string_view::npos)
    return Error{kNulInUrl};
  const std::string text(url);
  GError* raw_error = nullptr;
  // Strict parsing: a relative address such as "/kds" fails here.
  GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &raw_error));
  // Taking ownership at once frees the error whether or not parsing succeeded.
  GErrorPtr error(raw_error);
  if (!uri)
    return Error{error ? error->message : "invalid URL"};
  Origin origin{ascii_lower(g_uri_get_scheme(uri.get())), ascii_lower(g_uri_get_host(uri.get())),
                g_uri_get_port(uri.get())};
  if (origin.port == -1)
    origin.port = default_port(origin.scheme);
  return origin;
}

Result<std::string> resolve_url_reference(std::string_view base, std::string_view reference) {
  // The parser takes C strings: a NUL would silently cut the address short.
  if (base.find('\0') != std::string_view::npos || reference.find('\0') != std::string_view::npos)
    return Error{kNulInUrl};
  // As a browser's address parser does: white space around the address is
  // dropped, and a stray "%" is kept as it is rather than refused.
  const std::string base_text(trim_ascii_white_space(base));
  const std::string reference_text(trim_ascii_white_space(reference));
  GError* raw_error = nullptr;
  // The relaxed flag is what keeps a stray "%" instead of refusing it.
  GCharsPtr resolved(g_uri_resolve_relative(base_text.c_str(), reference_text.c_str(),
                                            G_URI_FLAGS_PARSE_RELAXED, &raw_error));
  GErrorPtr error(raw_error);
  if (!resolved)
    return Error{error ? error->message : "invalid URL"};
  return std::string(resolved.get());
}

}  // namespace tovira::config
