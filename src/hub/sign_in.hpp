#pragma once

#include <optional>
#include <string>

namespace tovira::hub {

// Any thread. The payload held in memory, else the shared session file's
// trimmed text, else nothing. Reading does not consume it.
std::optional<std::string> check_desktop_auth_session();
// Any thread. Forgets the payload and deletes the shared session file.
void clear_desktop_auth_session();

}  // namespace tovira::hub
