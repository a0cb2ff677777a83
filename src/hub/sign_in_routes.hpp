#pragma once

#include <string>
#include <string_view>

namespace tovira::hub {

class SignInPayload;

// Hub thread. Each handler takes the payload's mutex only to copy or replace
// the payload, and touches the shared session file after releasing it.

// GET "/auth/callback": keeps and saves the payload built from the target's
// query when it names an access token.
void accept_sign_in_callback(SignInPayload& sign_in, std::string_view target);
enum class PayloadReader { this_machine, other };

// GET "/api/auth/session": {"session":<payload or file text or null>} for a
// reader on this machine; {"session":null} for any other.
std::string auth_session_body(const SignInPayload& sign_in, PayloadReader reader);

enum class PostedSession {
  stored,
  empty_body,     // nothing to store
  not_one_value,  // refused: the session route answers it verbatim inside JSON
};

// POST "/api/auth/session": keeps and saves a body that is exactly one JSON
// value as it is.
PostedSession store_posted_session(SignInPayload& sign_in, const std::string& body);
// POST "/api/auth/logout".
void log_out(SignInPayload& sign_in);

}  // namespace tovira::hub
