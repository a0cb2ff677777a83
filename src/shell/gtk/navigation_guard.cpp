#include "shell/gtk/navigation_guard.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "shell/navigation_rule.hpp"

namespace tovira::shell::gtk {
namespace {

// Link clicks remembered until a load shows whether they were the top
// document's.
constexpr std::size_t kRememberedClicks = 8;

bool is_user_link_click(WebKitNavigationAction* action) {
  return webkit_navigation_action_is_user_gesture(action) &&
         webkit_navigation_action_get_navigation_type(action) ==
             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
}

}  // namespace

NavigationGuard::NavigationGuard(WebKitWebView* view, std::string window_label,
                                 config::Origin app_origin,
                                 std::function<void(const std::string&)> open_link,
                                 std::function<bool(std::string_view)> own_load)
    : view_(view),
      label_(std::move(window_label)),
      app_origin_(std::move(app_origin)),
      open_link_(std::move(open_link)),
      own_load_(std::move(own_load)) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
}

NavigationGuard::~NavigationGuard() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

bool NavigationGuard::allowed(std::string_view uri) const {
  return is_on_origin(app_origin_, uri) || own_load_(uri);
}

gboolean NavigationGuard::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
  auto& guard = *static_cast<NavigationGuard*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Only here does the engine say that a load is the top document's.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
      return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (uri == nullptr || guard.allowed(uri))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    guard.turn_away(uri);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw_uri != nullptr ? raw_uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The window opens no others; a link the user meant to open apart goes
    // to the opener.
    if (is_user_link_click(action) && is_openable_link(uri))
      guard.open_link_(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Policy decisions do not say which frame navigates: a click is noted here
  // and judged once the load shows it is the top document's.
  if (!is_on_origin(guard.app_origin_, uri) && is_user_link_click(action)) {
    guard.clicked_.push_back(uri);
    if (guard.clicked_.size() > kRememberedClicks)
      guard.clicked_.pop_front();
  }
  return FALSE;
}

gboolean NavigationGuard::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                         gpointer self) {
  // Reported for the top document only. A load elsewhere that failed before
  // any answer (a dead host) is turned away like one that answered, and
  // shows no error page; one this guard stopped needs no word more.
  auto& guard = *static_cast<NavigationGuard*>(self);
  if (uri == nullptr || guard.allowed(uri))
    return FALSE;
  const bool stopped_here = error != nullptr && error->domain == WEBKIT_POLICY_ERROR;
  if (!stopped_here)
    guard.turn_away(uri);
  return TRUE;
}

void NavigationGuard::turn_away(const std::string& uri) {
  const auto clicked = std::find(clicked_.begin(), clicked_.end(), uri);
  const bool user_link_click = clicked != clicked_.end();
  if (user_link_click)
    clicked_.erase(clicked);
  switch (decide_main_navigation(app_origin_, uri, user_link_click)) {
    case TopNavigation::kOpenExternally:
      open_link_(uri);
      break;
    case TopNavigation::kRefuse:
      std::fprintf(stderr, "tovira-kds: window \"%s\" stays on the application; refused %s\n",
                   label_.c_str(), uri.c_str());
      break;
    case TopNavigation::kAllow:
      break;
  }
}

}  // namespace tovira::shell::gtk
