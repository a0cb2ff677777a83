#include "hub/sign_in.hpp"

#include "commands/shared_session.hpp"
#include "hub/hub_state.hpp"

namespace tovira::hub {

std::optional<std::string> check_desktop_auth_session() {
  {
    std::lock_guard lock(AUTH_SESSION_PAYLOAD->mutex);
    if (AUTH_SESSION_PAYLOAD->text) {
      return AUTH_SESSION_PAYLOAD->text;
    }
  }
  return commands::load_shared_session();
}

void clear_desktop_auth_session() {
  std::optional<std::string> dropped;
  {
    std::lock_guard lock(AUTH_SESSION_PAYLOAD->mutex);
    dropped.swap(AUTH_SESSION_PAYLOAD->text);
  }
  commands::clear_shared_session();
}

}  // namespace tovira::hub
