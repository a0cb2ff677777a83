#include "commands/printer_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace tovira::commands {

namespace {

constexpr std::string_view kInvalidSyntax = "invalid socket address syntax";

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes the code point that starts at `text[0]`; the length is 0 when the
// bytes there are not well-formed UTF-8.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
};

Decoded decode_first(std::string_view text) {
  if (text.empty())
    return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80)
    return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length)
    return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte))
      return {};
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return {};
  return {value, length};
}

// The code point that ends `text`, found by stepping back over continuation bytes.
Decoded decode_last(std::string_view text) {
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if (is_continuation(byte))
      continue;
    const Decoded decoded = decode_first(text.substr(text.size() - back));
    return decoded.length == back ? decoded : Decoded{};
  }
  return {};
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5)
    return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 0xFFFF)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  for (Decoded d = decode_first(text); d.length != 0 && is_white_space(d.code_point);
       d = decode_first(text)) {
    text.remove_prefix(d.length);
  }
  for (Decoded d = decode_last(text); d.length != 0 && is_white_space(d.code_point);
       d = decode_last(text)) {
    text.remove_suffix(d.length);
  }
  return text;
}

std::string printer_address_text(std::string_view printer_ip, std::optional<std::uint16_t> port) {
  std::string text(trim_unicode_white_space(printer_ip));
  text.append(":").append(std::to_string(port.value_or(kDefaultPrinterPort)));
  return text;
}

Result<SocketAddress> parse_socket_address(std::string_view text) {
  std::string host;
  std::string_view port_text;
  bool v6 = false;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find("]:");
    if (close == std::string_view::npos)
      return Error{std::string(kInvalidSyntax)};
    host = text.substr(1, close - 1);
    port_text = text.substr(close + 2);
    v6 = true;
  } else {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
      return Error{std::string(kInvalidSyntax)};
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  const auto port = parse_port(port_text);
  // inet_pton reads a C string: an embedded NUL would hide whatever follows it.
  if (!port || host.find('\0') != std::string::npos)
    return Error{std::string(kInvalidSyntax)};

  SocketAddress address;
  if (v6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(address.storage);
    if (inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) != 1) {
      return Error{std::string(kInvalidSyntax)};
    }
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(*port);
    address.length = sizeof(sockaddr_in6);
  } else {
    auto& in4 = reinterpret_cast<sockaddr_in&>(address.storage);
    // inet_pton takes only the four-part dotted decimal form, without the
    // shorthand or octal forms that inet_aton would accept.
    if (inet_pton(AF_INET, host.c_str(), &in4.sin_addr) != 1) {
      return Error{std::string(kInvalidSyntax)};
    }
    in4.sin_family = AF_INET;
    in4.sin_port = htons(*port);
    address.length = sizeof(sockaddr_in);
  }
  return address;
}

}  // namespace tovira::commands
