#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "config/url.hpp"

namespace tovira::shell::gtk {

// Keeps a window's top document on the application origin: a load of the
// top document from elsewhere is stopped at its answer, before it commits
// (or when it fails without one), so nothing from elsewhere ever shows in the
// window; when the user clicked a link to go there, the system opener shows
// it instead. Frames inside the page navigate as they like. UI thread only;
// the view must outlive the guard, which must be made before anything else
// that handles the view's failed loads.
class NavigationGuard {
 public:
  // `open_link` hands an address to the system opener. `own_load` tells
  // whether an address is one the window loads itself (its built-in page).
  NavigationGuard(WebKitWebView* view, std::string window_label, config::Origin app_origin,
                  std::function<void(const std::string&)> open_link,
                  std::function<bool(std::string_view)> own_load);
  ~NavigationGuard();
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  bool allowed(std::string_view uri) const;
  // The top document's load of `uri` did not go on: hands it to the opener
  // when the user clicked a link there, else notes the refusal.
  void turn_away(const std::string& uri);

  WebKitWebView* view_;
  std::string label_;
  config::Origin app_origin_;
  std::function<void(const std::string&)> open_link_;
  std::function<bool(std::string_view)> own_load_;
  // Addresses elsewhere that the user clicked links to, newest last.
  std::deque<std::string> clicked_;
};

}  // namespace tovira::shell::gtk
