/*
 * Keeps a web view showing its page by handling three of its signals: load-changed, load-failed
 * and web-process-terminated. When an address cannot be reached, it loads a built-in offline page
 * under about:blank and schedules a retry. When the web process dies, it shows the notice widget
 * and schedules a reload of the last committed address. Both paths go through retry_after, which
 * keeps at most one GLib timeout pending, and each path has its own backoff. A later commit of a
 * real address records it, cancels the pending retry and hides the notice. Nothing loads until
 * load() is called after construction.
 */
#include "shell/gtk/page_keeper.hpp"

#include <cstdio>

#include "config/url.hpp"
#include "shell/gtk/bridge_scripts.hpp"
#include "shell/navigation_rule.hpp"
#include "shell/offline_page.hpp"

namespace tovira::shell::gtk {
namespace {

// The built-in page is loaded under this address: it names no origin, so the
// bridge treats it as foreign content and refuses it everything.
constexpr const char* kBuiltInPageAddress = "about:blank";

// Only a failure to reach the address counts: a navigation the page cancels,
// or one that becomes a download, is not one.
bool is_unreachable(const GError* error) {
  // With no error there is nothing to classify, so the load does not count as unreachable.
  if (error == nullptr)
    return false;
  // Cancellation is in the network domain, so it has to be excluded here, before the domain test
  // below would count it.
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
    return false;
  // Every other network error, and any other domain not listed, counts as unreachable.
  return error->domain != WEBKIT_POLICY_ERROR && error->domain != WEBKIT_DOWNLOAD_ERROR &&
         error->domain != WEBKIT_PLUGIN_ERROR;
}

// Completes the log sentence "the page of window \"main\" %s", for example "... crashed; reloading
// in 2 s". A termination by API, which is how end_hung_page ends a page, and any other value both
// give "was ended".
const char* ending(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "was ended for using too much memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return "was ended";
}

}  // namespace

// home_ copies `address` before committed_ moves from it. This relies on home_ being declared
// before committed_, because members are initialized in declaration order, not in the order
// written here.
PageKeeper::PageKeeper(WebKitWebView* view, GtkWidget* notice, PageIdentity identity,
                       std::string address, std::function<void()> page_lost,
                       std::function<void()> page_changed)
    : view_(view),
      notice_(notice),
      identity_(std::move(identity)),
      home_(address),
      committed_(std::move(address)),
      page_lost_(std::move(page_lost)),
      page_changed_(std::move(page_changed)),
      hang_watch_(std::make_unique<HangWatch>(view, kBridgeWorld, [this] { end_hung_page(); })) {
  // Each handler gets this keeper as its data, so the destructor can disconnect all three with one
  // call.
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

// True only from the moment on_load_failed starts loading the offline HTML until the next commit.
// The main window's NavigationGuard asks this so it lets that load through.
bool PageKeeper::is_built_in_load(std::string_view uri) const {
  return built_in_pending_ && uri == kBuiltInPageAddress;
}

// HangWatch calls this once the page has gone HangWatch::kLimit without responding.
void PageKeeper::end_hung_page() {
  std::fprintf(stderr,
               "tovira-kds: the page of window \"%s\" has not responded for %lld s; ending it\n",
               identity_.window_label.c_str(), static_cast<long long>(HangWatch::kLimit.count()));
  // Reported as a termination, which reloads the page as after a crash.
  webkit_web_view_terminate_web_process(view_);
}

// The pending retry is removed first, so no timeout can fire into a destroyed keeper.
PageKeeper::~PageKeeper() {
  cancel_retry();
  g_signal_handlers_disconnect_by_data(view_, this);
}

// At construction committed_ equals the given address. After later commits it holds the last real
// page.
void PageKeeper::load() {
  webkit_web_view_load_uri(view_, committed_.c_str());
}

void PageKeeper::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& keeper = *static_cast<PageKeeper*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  const bool built_in = uri != nullptr && std::string_view(uri) == kBuiltInPageAddress;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // Each new load starts unmarked, so only a failure of this load stops FINISHED from
      // resetting the unreachable backoff.
      keeper.load_failed_ = false;
      break;
    case WEBKIT_LOAD_COMMITTED:
      // Any commit, the built-in page's included, ends the pending state and counts as a document
      // change.
      keeper.built_in_pending_ = false;
      keeper.page_changed_();
      // The offline page's own commit stops here. committed_ keeps the real address, and the retry
      // that on_load_failed scheduled stays pending.
      if (built_in || uri == nullptr)
        break;
      // The application answers again (a retry, or the cook's "Retry now").
      keeper.committed_ = uri;
      keeper.cancel_retry();
      gtk_widget_hide(keeper.notice_);
      break;
    case WEBKIT_LOAD_FINISHED:
      // A load that failed also reaches FINISHED, so load_failed_ keeps it from resetting the
      // backoff. Only a real page that loaded fully resets it.
      if (!built_in && !keeper.load_failed_)
        keeper.unreachable_backoff_.reset();
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

gboolean PageKeeper::on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                                    gpointer self) {
  auto& keeper = *static_cast<PageKeeper*>(self);
  // FALSE leaves the failure to WebKit, which shows nothing for a cancel or a policy or download
  // outcome.
  if (!is_unreachable(error))
    return FALSE;
  keeper.load_failed_ = true;
  // reload_address gets the failing URI, or committed_ when WebKit gives none, with home_ as the
  // fallback for an address off the application origin.
  const std::string address =
      reload_address(keeper.identity_.app_origin,
                     uri != nullptr && *uri != '\0' ? uri : keeper.committed_, keeper.home_);
  // Each failure without a successful load in between lengthens the wait.
  const auto delay = keeper.unreachable_backoff_.after_failure();
  std::fprintf(stderr, "tovira-kds: window \"%s\" cannot reach %s (%s); retrying in %lld s\n",
               keeper.identity_.window_label.c_str(), address.c_str(), error->message,
               static_cast<long long>(delay.count()));
  const auto origin = config::origin_of(address);
  const std::string shown_origin =
      origin ? origin.value().scheme + "://" + origin.value().host +
                   (origin.value().port >= 0 ? ":" + std::to_string(origin.value().port) : "")
             : address;
  const std::string html = offline_page_html(
      {keeper.identity_.product_name, shown_origin, address, error->message, delay});
  // Set before the HTML load starts, so is_built_in_load already answers true while that
  // navigation is decided.
  keeper.built_in_pending_ = true;
  webkit_web_view_load_html(view, html.c_str(), kBuiltInPageAddress);
  // Any retry already pending is replaced by this one.
  keeper.retry_after(delay, address);
  // Handled: the engine shows no page of its own.
  return TRUE;
}

void PageKeeper::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  auto& keeper = *static_cast<PageKeeper*>(self);
  // The process the hang watch observed is gone, so the watch starts over.
  keeper.hang_watch_->reset();
  keeper.page_lost_();
  const auto delay = keeper.crash_backoff_.after_failure();
  std::fprintf(stderr, "tovira-kds: the page of window \"%s\" %s; reloading in %lld s\n",
               keeper.identity_.window_label.c_str(), ending(reason),
               static_cast<long long>(delay.count()));
  // The dead page's last frame stays on screen; the notice says why.
  gtk_widget_show(keeper.notice_);
  // Reloads committed_, not the view's current URI, and waits by the crash backoff rather than the
  // unreachable one.
  keeper.retry_after(delay,
                     reload_address(keeper.identity_.app_origin, keeper.committed_, keeper.home_));
}

// Keeps a single pending retry: a new one cancels the old one and overwrites retry_address_. The
// delay becomes milliseconds, so 5 s gives 5000.
void PageKeeper::retry_after(std::chrono::seconds delay, std::string address) {
  cancel_retry();
  retry_address_ = std::move(address);
  retry_source_ = g_timeout_add(static_cast<guint>(delay.count() * 1000), on_retry_due, this);
}

// A source id of zero means no retry is pending.
void PageKeeper::cancel_retry() {
  if (retry_source_ != 0) {
    g_source_remove(retry_source_);
    retry_source_ = 0;
  }
}

gboolean PageKeeper::on_retry_due(gpointer self) {
  auto& keeper = *static_cast<PageKeeper*>(self);
  // The source removes itself by returning G_SOURCE_REMOVE, so its id is cleared first. Otherwise
  // a later cancel_retry would remove an id that no longer exists.
  keeper.retry_source_ = 0;
  std::fprintf(stderr, "tovira-kds: reloading window \"%s\" at %s\n",
               keeper.identity_.window_label.c_str(), keeper.retry_address_.c_str());
  webkit_web_view_load_uri(keeper.view_, keeper.retry_address_.c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace tovira::shell::gtk
