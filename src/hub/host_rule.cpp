/*
 * Decides whether a Host header names a LAN address. It first splits off an optional port,
 * bracketed IPv6 handled separately. The rest must be an IPv4 or IPv6 literal or a valid host name
 * that is single-label or ends in a local zone. Letters are compared ASCII-only.
 */
#include "hub/host_rule.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <string>

namespace tovira::hub {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                    [](char a, char b) { return lower(a) == lower(b); });
}

// Only 1 to 5 ASCII digits pass.
bool is_port(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// RFC 1123 2.1: letters, digits and inner hyphens, 1 to 63 characters.
bool is_label(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
    return false;
  }
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Labels are checked one by one; a trailing dot leaves an empty last label and fails, which is why
// is_lan_name strips it first.
bool is_host_name(std::string_view name) {
  if (name.empty() || name.size() > 253) {
    return false;
  }
  while (true) {
    const auto dot = name.find('.');
    if (!is_label(name.substr(0, dot))) {
      return false;
    }
    if (dot == std::string_view::npos) {
      return true;
    }
    name.remove_prefix(dot + 1);
  }
}

// inet_pton needs a NUL-terminated copy; 16 bytes hold either family's address.
bool parses_as(int family, std::string_view text) {
  std::array<unsigned char, 16> address{};
  return inet_pton(family, std::string(text).c_str(), address.data()) == 1;
}

bool is_lan_name(std::string_view name) {
  // A fully qualified name may end in the root's dot.
  if (!name.empty() && name.back() == '.') {
    name.remove_suffix(1);
  }
  if (!is_host_name(name)) {
    return false;
  }
  // "printer" passes here; "printer.lan" goes on to the zone check.
  if (name.find('.') == std::string_view::npos) {
    return true;  // "localhost" and single-label station names
  }
  // "Kitchen.LAN" matches ".lan" because the comparison ignores case.
  for (const std::string_view zone : {".local", ".lan", ".internal", ".home.arpa"}) {
    if (ends_with_ignoring_case(name, zone)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_lan_host(std::string_view host) {
  // For "[::1]:8080", rest is ":8080" and "::1" goes to the IPv6 parser.
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) {
      return false;
    }
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && is_port(rest.substr(1)))) {
      return false;
    }
    return parses_as(AF_INET6, host.substr(1, close - 1));
  }
  // An unbracketed IPv6 literal such as "::1" splits at its first colon, and ":1" is not a port,
  // so it is refused.
  const auto colon = host.find(':');
  if (colon != std::string_view::npos) {
    if (!is_port(host.substr(colon + 1))) {
      return false;
    }
    host = host.substr(0, colon);
  }
  return parses_as(AF_INET, host) || is_lan_name(host);
}

}  // namespace tovira::hub
