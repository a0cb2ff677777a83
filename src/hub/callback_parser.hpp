#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovira::hub {

struct CallbackTokens {
  std::string access_token;
  std::string refresh_token;
};

// Reads "access_token" and "refresh_token" from the query of a request target
// as sent: the text between the first "?" and the next "?" or the end, split
// at "&"; a value ends at the next "=". Values stay percent-encoded; a later
// pair overrides an earlier one.
CallbackTokens parse_callback_tokens(std::string_view target);

// {"access_token":"..","refresh_token":".."} with both values JSON-escaped,
// or nothing when the access token is empty.
std::optional<std::string> sign_in_payload(const CallbackTokens& tokens);

}  // namespace tovira::hub
