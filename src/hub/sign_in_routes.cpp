#include "hub/sign_in_routes.hpp"

#include "commands/shared_session.hpp"
#include "hub/callback_parser.hpp"
#include "hub/hub_state.hpp"
#include "hub/json_body.hpp"
#include "hub/sign_in.hpp"

namespace tovira::hub {
namespace {

void keep_and_save(const std::string& payload) {
  // Copied before the lock and swapped in, so the held payload is replaced
  // whole or not at all; the old one is freed after the lock is released.
  std::optional<std::string> replaced(payload);
  {
    std::lock_guard lock(AUTH_SESSION_PAYLOAD->mutex);
    AUTH_SESSION_PAYLOAD->text.swap(replaced);
  }
  commands::save_shared_session(payload);
}

}  // namespace

void accept_sign_in_callback(std::string_view target) {
  if (auto payload = sign_in_payload(parse_callback_tokens(target))) {
    keep_and_save(*payload);
  }
}

std::string auth_session_body(PayloadReader reader) {
  if (reader != PayloadReader::this_machine) {
    return R"({"session":null})";
  }
  const auto session = check_desktop_auth_session();
  return "{\"session\":" + session.value_or("null") + "}";
}

PostedSession store_posted_session(const std::string& body) {
  if (body.empty()) {
    return PostedSession::empty_body;
  }
  if (!is_one_json_value(body)) {
    return PostedSession::not_one_value;
  }
  keep_and_save(body);
  return PostedSession::stored;
}

void log_out() {
  clear_desktop_auth_session();
}

}  // namespace tovira::hub
