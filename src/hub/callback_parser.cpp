/*
 * Pulls the two sign-in tokens from a callback request target without decoding them. It then turns
 * a non-empty access token into a JSON payload with JsonWriter.
 */
#include "hub/callback_parser.hpp"

#include "support/json_writer.hpp"

namespace tovira::hub {
namespace {

std::string_view query_of(std::string_view target) {
  const auto start = target.find('?');
  if (start == std::string_view::npos) {
    return {};
  }
  // "/cb?a=1?b=2" yields "a=1": the text after a second "?" is ignored.
  const auto query = target.substr(start + 1);
  return query.substr(0, query.find('?'));
}

}  // namespace

CallbackTokens parse_callback_tokens(std::string_view target) {
  CallbackTokens tokens;
  std::string_view rest = query_of(target);
  while (true) {
    const auto amp = rest.find('&');
    // With no "&" left, amp is npos and the pair runs to the end.
    const auto pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    const auto key = pair.substr(0, eq);
    std::string_view value;
    if (eq != std::string_view::npos) {
      value = pair.substr(eq + 1);
      // "access_token=ab=cd" keeps "ab"; a key without "=" gets an empty value.
      value = value.substr(0, value.find('='));
    }
    if (key == "access_token") {
      tokens.access_token = value;
    } else if (key == "refresh_token") {
      tokens.refresh_token = value;
    }
    if (amp == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(amp + 1);
  }
  return tokens;
}

// An empty refresh token is still written, as "".
std::optional<std::string> sign_in_payload(const CallbackTokens& tokens) {
  if (tokens.access_token.empty()) {
    return std::nullopt;
  }
  JsonWriter payload;
  payload.begin_object()
      .key("access_token")
      .string(tokens.access_token)
      .key("refresh_token")
      .string(tokens.refresh_token)
      .end_object();
  return payload.take();
}

}  // namespace tovira::hub
