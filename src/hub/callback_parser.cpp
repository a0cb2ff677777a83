#include "hub/callback_parser.hpp"

#include "support/json_text.hpp"

namespace tovira::hub {
namespace {

std::string_view query_of(std::string_view target) {
  const auto start = target.find('?');
  if (start == std::string_view::npos) {
    return {};
  }
  const auto query = target.substr(start + 1);
  return query.substr(0, query.find('?'));
}

}  // namespace

CallbackTokens parse_callback_tokens(std::string_view target) {
  CallbackTokens tokens;
  std::string_view rest = query_of(target);
  while (true) {
    const auto amp = rest.find('&');
    const auto pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    const auto key = pair.substr(0, eq);
    std::string_view value;
    if (eq != std::string_view::npos) {
      value = pair.substr(eq + 1);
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

std::optional<std::string> sign_in_payload(const CallbackTokens& tokens) {
  if (tokens.access_token.empty()) {
    return std::nullopt;
  }
  return "{\"access_token\":" + json_string(tokens.access_token) +
         ",\"refresh_token\":" + json_string(tokens.refresh_token) + "}";
}

}  // namespace tovira::hub
