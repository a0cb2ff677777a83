/*
 * Handles the sign-in routes by turning a request's target or body into a SignInPayload call,
 * which keeps the payload in memory and in the shared session file.
 */
#include "hub/sign_in_routes.hpp"

#include <optional>

#include "hub/callback_parser.hpp"
#include "hub/json_body.hpp"
#include "hub/sign_in.hpp"
#include "support/json_writer.hpp"

namespace tovira::hub {

void accept_sign_in_callback(SignInPayload& sign_in, std::string_view target) {
  // When the query yields no payload, the held payload and the file stay as they were.
  if (auto payload = sign_in_payload(parse_callback_tokens(target))) {
    sign_in.keep_and_save(*payload);
  }
}

std::string auth_session_body(const SignInPayload& sign_in, PayloadReader reader) {
  JsonWriter body;
  body.begin_object().key("session");
  // The stored session is one JSON value already: spliced as it is.
  const auto session =
      reader == PayloadReader::this_machine ? sign_in.check() : std::optional<std::string>();
  // For any other reader check() is not called, so neither memory nor the file is read.
  if (session)
    body.raw(*session);
  else
    body.null();
  body.end_object();
  return body.take();
}

PostedSession store_posted_session(SignInPayload& sign_in, const std::string& body) {
  if (body.empty()) {
    return PostedSession::empty_body;
  }
  // The text is checked here because auth_session_body later splices it raw into its JSON.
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
