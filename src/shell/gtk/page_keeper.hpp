#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/url.hpp"
#include "shell/gtk/hang_watch.hpp"
#include "shell/retry_backoff.hpp"

namespace tovira::shell::gtk {

// What a window's page is to the cook and to the log.
struct PageIdentity {
  std::string window_label;
  std::string product_name;
  // The application origin, as shown on the built-in page.
  std::string origin;
  // The same, as reloads compare addresses with it.
  config::Origin app_origin;
};

// Keeps a web view showing its page: when the web process dies, or its page
// stops responding for HangWatch::kLimit and is ended, it shows a notice and
// reloads the last committed address; when an address cannot be reached it
// shows a built-in page instead of the engine's own and retries. Both wait
// longer while the failures keep coming, and both go back to the address the
// window was opened with rather than to one off the application origin. UI
// thread only; the view and the notice must outlive it.
class PageKeeper {
 public:
  // `page_lost` runs when the web process has died, before anything else:
  // the page's calls in flight and whatever else it held are gone with it.
  // `page_changed` runs whenever another document takes the view's place (a
  // navigation, a reload, the built-in page).
  PageKeeper(WebKitWebView* view, GtkWidget* notice, PageIdentity identity, std::string address,
             std::function<void()> page_lost, std::function<void()> page_changed);
  ~PageKeeper();
  PageKeeper(const PageKeeper&) = delete;
  PageKeeper& operator=(const PageKeeper&) = delete;

  // Loads the address given at construction.
  void load();
  // Whether `uri` is the built-in page this keeper is loading.
  bool is_built_in_load(std::string_view uri) const;

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_retry_due(gpointer self);
  void end_hung_page();

  void retry_after(std::chrono::seconds delay, std::string address);
  void cancel_retry();

  WebKitWebView* view_;
  GtkWidget* notice_;
  PageIdentity identity_;
  // The address the window was opened with.
  std::string home_;
  // The address last committed, reloaded after a crash.
  std::string committed_;
  // The address the pending retry loads.
  std::string retry_address_;
  std::function<void()> page_lost_;
  std::function<void()> page_changed_;
  RetryBackoff crash_backoff_;
  RetryBackoff unreachable_backoff_;
  guint retry_source_ = 0;
  bool load_failed_ = false;
  bool built_in_pending_ = false;
  std::unique_ptr<HangWatch> hang_watch_;
};

}  // namespace tovira::shell::gtk
