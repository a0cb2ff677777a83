/*
 * Classifies addresses for the main window: an address on the application origin is allowed, a
 * clicked link with one of four schemes goes to the system opener, and everything else is refused.
 * reload_address uses the same origin test.
 */
#include "shell/navigation_rule.hpp"

#include <array>

namespace tovira::shell {

bool is_on_origin(const config::Origin& origin, std::string_view uri) {
  const auto parsed = config::origin_of(uri);
  return parsed && parsed.value() == origin;
}

bool is_openable_link(std::string_view uri) {
  // No colon means no scheme, so relative or bare text is never opened.
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos)
    return false;
  std::string scheme;
  // Only ASCII A to Z are lowered, so "MailTo:x" gives "mailto" and matches.
  for (const char c : uri.substr(0, colon))
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  constexpr std::array<std::string_view, 4> kOpenable = {"http", "https", "mailto", "tel"};
  for (const auto openable : kOpenable) {
    if (scheme == openable)
      return true;
  }
  return false;
}

TopNavigation decide_main_navigation(const config::Origin& app_origin, std::string_view uri,
                                     bool user_link_click) {
  if (is_on_origin(app_origin, uri))
    return TopNavigation::kAllow;
  if (user_link_click && is_openable_link(uri))
    return TopNavigation::kOpenExternally;
  return TopNavigation::kRefuse;
}

std::string reload_address(const config::Origin& app_origin, std::string_view failed,
                           std::string_view home) {
  return std::string(is_on_origin(app_origin, failed) ? failed : home);
}

}  // namespace tovira::shell
