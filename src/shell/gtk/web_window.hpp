#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "config/app_config.hpp"
#include "config/permission_table.hpp"
#include "config/url.hpp"
#include "shell/gtk/console_forwarding.hpp"
#include "shell/gtk/navigation_guard.hpp"
#include "shell/gtk/page_keeper.hpp"
#include "shell/gtk/web_inspector.hpp"
#include "shell/gtk/window_events.hpp"
#include "shell/window_host.hpp"
#include "support/glib_handles.hpp"

namespace tovira::shell {
class CommandRouter;
class EventHub;
class ReplyLedger;
}  // namespace tovira::shell

namespace tovira::shell::gtk {

// What every window's bridge needs: where calls go and which origin is the
// application's own.
struct BridgeTarget {
  const CommandRouter* router = nullptr;
  config::Origin app_origin;
  // For the built-in page shown when the origin cannot be reached.
  std::string product_name;
  std::string app_origin_text;
  // The listeners of every window's page.
  EventHub* events = nullptr;
  // A window's page is gone (a new document, or the window closed): so are
  // its listeners and its native objects.
  std::function<void(std::string_view window)> page_gone;
  // Hands a link the user clicked to the system opener.
  std::function<void(const std::string& url)> open_link;
};

// A top-level window with one web view and its own user content manager, so a
// script message always tells which window sent it. UI thread only.
class WebWindow final {
 public:
  // `closed` runs once when the window has been destroyed by the user or the
  // system (not by the destructor); it may delete this object.
  // `settings.url` is the absolute address to load.
  WebWindow(const config::WindowConfig& settings, const BridgeTarget& bridge,
            std::function<void()> closed);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  std::string_view label() const { return label_; }
  std::string title() const;

  void show();
  void focus();
  void toggle_maximize();

  WindowState state() const;
  // Whether the document on screen is on the application origin.
  bool shows_app_origin() const { return shows_app_origin_; }
  // Nothing before the window is realized.
  GdkWindow* gdk_window() const;
  // Shows `bar` (a GtkMenuBar, or nothing) above the page, with its
  // accelerators working while the window has the focus.
  void set_menu_bar(GtkWidget* bar, GObjectPtr<GtkAccelGroup> accelerators);
  // Runs an editing command ("Copy", ...) in the page.
  void edit(const char* command);
  void minimize();
  // Asks the window to close, as its close button does.
  void close();
  // Opens the page's web inspector, or closes it; nothing in a window
  // without developer tools.
  void toggle_inspector();
  GtkWindow* gtk_window() const { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; }

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void handle_script_message(WebWindow& window, JSCValue* message,
                                    WebKitScriptMessageReply* reply);
  config::ContentKind classify(std::string_view frame_origin);
  // The notice shown over a page being reloaded.
  GtkWidget* make_notice();

  std::string label_;
  const BridgeTarget& bridge_;
  std::function<void()> closed_;
  // Shared only so that answers can find it while the window lives: they hold
  // weak references and lock them on the UI thread alone.
  std::shared_ptr<ReplyLedger> ledger_;
  GObjectPtr<WebKitUserContentManager> content_;
  // Owned by GTK's list of top-level windows until it is destroyed.
  GtkWidget* window_ = nullptr;
  // Reloads the page after a crash or while its origin is unreachable; gone
  // before the window's widgets are.
  std::unique_ptr<PageKeeper> keeper_;
  // The main window's alone: keeps its page on the application origin.
  std::unique_ptr<NavigationGuard> guard_;
  std::unique_ptr<WindowEvents> window_events_;
  // With developer tools only.
  std::unique_ptr<WebInspector> inspector_;
  std::unique_ptr<ConsoleForwarding> console_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* notice_ = nullptr;
  // The window's content: the menu bar, when there is one, above the page.
  GtkWidget* layout_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  GObjectPtr<GtkAccelGroup> accelerators_;
  // The last calling origin and how it was classified.
  std::string last_frame_origin_;
  config::ContentKind last_kind_ = config::ContentKind::Remote;
  // Of the document last committed, not of one still loading.
  bool shows_app_origin_ = false;
};

}  // namespace tovira::shell::gtk
