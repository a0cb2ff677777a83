/*
 * Reads the framed text that the bridge world sends. parse_bridge_message picks one of four
 * message kinds from the two-character prefix and returns views into the input. A "c" message's
 * calls are cut by UTF-16 length, and utf8_length_of_utf16_prefix turns that length into bytes.
 * Each call's text then goes through split_call_number and parse_bridge_call. parse_bridge_call
 * reads the kind and a length-prefixed command name, and turns the data into raw bytes for "b" or
 * into JSON for "j" after a depth check.
 */
#include "shell/bridge_message.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tovira::shell {

namespace {

const Error kMalformed{std::string(kMalformedCall)};

// Bytes of UTF-8 sequence that starts with `lead`, 0 for a byte that cannot
// start one.
std::size_t sequence_length(unsigned char lead) {
  // A continuation byte (10xxxxxx) and the bytes F8 to FF both give 0. The bytes that follow a
  // lead byte are not checked here.
  if (lead < 0x80)
    return 1;
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 0;
}

// The length in bytes of the first `units` UTF-16 code units of `text`.
// Characters beyond U+FFFF take two units (and four bytes).
std::optional<std::size_t> utf8_length_of_utf16_prefix(std::string_view text, std::size_t units) {
  // Tracing "é😀" with 3 units: C3 is 2 bytes and 1 unit, and F0 is 4 bytes and 2 units. The result
  // is 6 bytes.
  std::size_t at = 0;
  while (units > 0) {
    if (at >= text.size())
      return std::nullopt;
    const auto length = sequence_length(static_cast<unsigned char>(text[at]));
    const std::size_t width = length == 4 ? 2 : 1;
    // Fails when the text runs out, when the byte cannot start a sequence, or when the count would
    // stop between the two units of a pair.
    if (length == 0 || at + length > text.size() || width > units)
      return std::nullopt;
    at += length;
    units -= width;
  }
  return at;
}

// Two-byte sequences C2 80 .. C3 BF are U+0080 .. U+00FF; nothing above that
// is a byte.
std::optional<calls::RawBytes> bytes_of_byte_string(std::string_view text) {
  calls::RawBytes bytes;
  bytes.reserve(text.size());
  // Tracing "A", C3, A9: 'A' stays 0x41, and (0x03 << 6) | 0x29 gives 0xE9.
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      bytes.push_back(lead);
      continue;
    }
    // Only C2 and C3 can start a byte above 0x7F. A lead byte at the very end has nothing to pair
    // with.
    if ((lead != 0xC2 && lead != 0xC3) || at + 1 == text.size())
      return std::nullopt;
    const auto next = static_cast<unsigned char>(text[++at]);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(((lead & 0x1F) << 6) | (next & 0x3F)));
  }
  return bytes;
}

// Whether the arrays and objects of JSON text `text` open more than `limit`
// levels deep. Brackets inside strings do not count; the text need not be
// valid (the parser judges that).
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  // The skip after a backslash keeps an escaped quote from ending the string. A closing bracket
  // with depth at 0 is ignored. With a limit of 1, "[[1]]" returns true at the second "[".
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (c == '\\')
        ++at;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit)
        return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// ASCII letters and digits only, so a token can never hold a line break or a space.
bool is_document_token(std::string_view token) {
  return !token.empty() && token.size() <= kMaxDocumentToken &&
         std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// Takes the text up to the next line break off `rest`; nothing without one.
std::optional<std::string_view> take_line(std::string_view& rest) {
  // When there is no line break, `rest` is left untouched.
  const auto line_end = rest.find('\n');
  if (line_end == std::string_view::npos)
    return std::nullopt;
  const auto line = rest.substr(0, line_end);
  rest.remove_prefix(line_end + 1);
  return line;
}

}  // namespace

std::optional<BridgeMessage> parse_bridge_message(std::string_view message) {
  BridgeMessage parsed;
  // "w\n3 17" gives tickets 3 and 17. A missing number, a trailing space, a double space or a
  // number too large for 64 bits makes the message fail.
  if (message.starts_with("w\n")) {
    parsed.kind = BridgeMessage::Kind::kClaim;
    auto rest = message.substr(2);
    while (true) {
      std::uint64_t ticket = 0;
      const auto end = rest.data() + rest.size();
      const auto [number_end, error] = std::from_chars(rest.data(), end, ticket);
      if (error != std::errc{} || number_end == rest.data())
        return std::nullopt;
      parsed.tickets.push_back(ticket);
      if (number_end == end)
        return parsed;
      if (*number_end != ' ')
        return std::nullopt;
      rest.remove_prefix(static_cast<std::size_t>(number_end - rest.data()) + 1);
    }
  }
  if (message.starts_with("g\n")) {
    parsed.kind = BridgeMessage::Kind::kGone;
    parsed.document = message.substr(2);
    return is_document_token(parsed.document) ? std::optional(parsed) : std::nullopt;
  }
  // The token runs to the end of the message. A trailing line break fails the token test.
  if (message.starts_with("e\n")) {
    parsed.kind = BridgeMessage::Kind::kWait;
    auto rest = message.substr(2);
    const auto origin = take_line(rest);
    if (!origin || !is_document_token(rest))
      return std::nullopt;
    parsed.origin = *origin;
    parsed.document = rest;
    return parsed;
  }
  if (!message.starts_with("c\n"))
    return std::nullopt;
  // "c\nnull\nab\n3:abc2:é!" gives the calls "abc" and "é!", where é counts as one unit. A message
  // with no calls after the token is accepted, with an empty list.
  auto rest = message.substr(2);
  const auto origin = take_line(rest);
  const auto document = origin ? take_line(rest) : std::nullopt;
  if (!document || !is_document_token(*document))
    return std::nullopt;
  parsed.origin = *origin;
  parsed.document = *document;
  while (!rest.empty()) {
    std::size_t units = 0;
    const auto end = rest.data() + rest.size();
    const auto [number_end, error] = std::from_chars(rest.data(), end, units);
    // A number with nothing after it, or with no ":" right after it, makes the whole message fail.
    if (error != std::errc{} || number_end == rest.data() || number_end == end ||
        *number_end != ':')
      return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(number_end - rest.data()) + 1);
    const auto bytes = utf8_length_of_utf16_prefix(rest, units);
    if (!bytes)
      return std::nullopt;
    parsed.calls.push_back(rest.substr(0, *bytes));
    rest.remove_prefix(*bytes);
  }
  return parsed;
}

// "12:j:..." gives the number 12 and the body "j:...". A number too large for 64 bits fails.
std::optional<NumberedCall> split_call_number(std::string_view call) {
  NumberedCall numbered;
  const auto end = call.data() + call.size();
  const auto [number_end, error] = std::from_chars(call.data(), end, numbered.number);
  if (error != std::errc{} || number_end == call.data() || number_end == end || *number_end != ':')
    return std::nullopt;
  numbered.body = call.substr(static_cast<std::size_t>(number_end - call.data()) + 1);
  return numbered;
}

// "j:4:ping[1]" gives the command "ping" and the data "[1]". The name length counts UTF-16 units,
// just like the call lengths do.
Result<BridgeCall> parse_bridge_call(std::string_view body) {
  BridgeCall call;
  auto rest = body;
  if (rest.size() < 2 || (rest[0] != 'j' && rest[0] != 'b') || rest[1] != ':')
    return kMalformed;
  const char kind = rest[0];
  rest.remove_prefix(2);
  std::size_t units = 0;
  const auto [number_end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), units);
  if (error != std::errc{} || number_end == rest.data() ||
      number_end == rest.data() + rest.size() || *number_end != ':')
    return kMalformed;
  rest.remove_prefix(static_cast<std::size_t>(number_end - rest.data()) + 1);
  const auto name_bytes = utf8_length_of_utf16_prefix(rest, units);
  if (!name_bytes)
    return kMalformed;
  call.command = rest.substr(0, *name_bytes);
  const auto data = rest.substr(*name_bytes);

  if (kind == 'b') {
    // All of the data is read as bytes. An empty data part gives no bytes.
    auto bytes = bytes_of_byte_string(data);
    if (!bytes)
      return kMalformed;
    call.payload = std::move(*bytes);
    return call;
  }
  // The parser itself copes with any depth, but later walks of the value
  // recurse; refuse before building it.
  if (nests_deeper_than(data, kMaxArgumentDepth))
    return Error{"the IPC call's arguments nest deeper than " + std::to_string(kMaxArgumentDepth) +
                 " levels"};
  // With exceptions turned off, a failed parse (empty data included) gives a discarded value
  // instead of throwing.
  auto args = nlohmann::json::parse(data, nullptr, false);
  if (args.is_discarded())
    return Error{"the IPC call's arguments were not valid JSON"};
  call.payload = std::move(args);
  return call;
}

}  // namespace tovira::shell
