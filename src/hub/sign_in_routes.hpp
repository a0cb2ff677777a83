#pragma once

#include <string>
#include <string_view>

namespace tovira::hub {

// Hub thread. Each handler takes the payload's mutex only to copy or replace
// the payload, and touches the shared session file after releasing it.

// GET "/auth/callback": keeps and saves the payload built from the target's
// query when it names an access token.
void accept_sign_in_callback(std::string_view target);
// GET "/api/auth/session": {"session":<payload or file text or null>}.
std::string auth_session_body();
// POST "/api/auth/session": keeps and saves a non-empty UTF-8 body as it is.
void store_posted_session(const std::string& body);
// POST "/api/auth/logout".
void log_out();

}  // namespace tovira::hub
