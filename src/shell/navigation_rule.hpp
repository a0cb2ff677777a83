#pragma once

#include <string>
#include <string_view>

#include "config/url.hpp"

namespace tovira::shell {

// What becomes of a navigation of the main window's top document.
enum class TopNavigation {
  // It stays on the application origin.
  kAllow,
  // The user clicked a link elsewhere: the system opener shows it instead.
  kOpenExternally,
  // Anything else that would take the window elsewhere (a frame setting
  // top.location, a script, a redirect).
  kRefuse,
};

// Whether absolute address `uri` belongs to `origin`.
bool is_on_origin(const config::Origin& origin, std::string_view uri);

// Whether a link to `uri` is one the system opener should show: web pages,
// mail and telephone links, never local files or the opener's other schemes.
bool is_openable_link(std::string_view uri);

// The main window only ever shows the application: `user_link_click` is
// whether the user clicked a link to start this navigation.
TopNavigation decide_main_navigation(const config::Origin& app_origin, std::string_view uri,
                                     bool user_link_click);

// The address a window loads again after `failed` could not be reached or
// its document was lost in a crash: `failed` itself while it is on the
// application origin, else `home`, the address the window was opened with,
// so a dead address elsewhere is never retried for ever.
std::string reload_address(const config::Origin& app_origin, std::string_view failed,
                           std::string_view home);

}  // namespace tovira::shell
