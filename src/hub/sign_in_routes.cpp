#include "hub/sign_in_routes.hpp"

#include "hub/callback_parser.hpp"
#include "hub/json_body.hpp"
#include "hub/sign_in.hpp"

namespace tovira::hub {

void accept_sign_in_callback(SignInPayload& sign_in, std::string_view target) {
  if (auto payload = sign_in_payload(parse_callback_tokens(target))) {
    sign_in.keep_and_save(*payload);
  }
}

std::string auth_session_body(const SignInPayload& sign_in, PayloadReader reader) {
  if (reader != PayloadReader::this_machine) {
    return R"({"session":null})";
  }
  const auto session = sign_in.check();
  return "{\"session\":" + session.value_or("null") + "}";
}

PostedSession store_posted_session(SignInPayload& sign_in, const std::string& body) {
  if (body.empty()) {
    return PostedSession::empty_body;
  }
  if (!is_one_json_value(body)) {
    return PostedSession::not_one_value;
  }
  sign_in.keep_and_save(body);
  return PostedSession::stored;
}

void log_out(SignInPayload& sign_in) {
  sign_in.clear();
}

}  // namespace tovira::hub
