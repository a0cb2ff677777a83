/*
 * Builds one GTK toplevel window around a WebKit view and connects it to the bridge. The
 * constructor sets up the content manager and message handler, then the window, then an overlay of
 * view and notice. After that it adds the helpers: events, inspector, console, the main window's
 * navigation guard and PageKeeper. Last, it loads the page. Each script message is parsed as a
 * claim, gone, wait or calls message. A calls message becomes a ReplyLedger batch, and each call
 * in it is routed with an answer callback that reaches the ledger through a weak pointer on the UI
 * thread. on_destroy and the destructor both release the helpers before the view goes.
 */
#include "shell/gtk/web_window.hpp"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "shell/bridge_message.hpp"
#include "shell/command_router.hpp"
#include "shell/event_hub.hpp"
#include "shell/frame_origin.hpp"
#include "shell/gtk/bridge_scripts.hpp"
#include "shell/gtk/desktop_theme.hpp"
#include "shell/gtk/script_bridge.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/reply_ledger.hpp"

namespace tovira::shell::gtk {

namespace {

// Both scripts run at document start in every frame: the bridge script in the isolated
// kBridgeWorld, the other in the page's own world. The manager keeps its own reference to each
// script, so the local one is dropped after adding.
GObjectPtr<WebKitUserContentManager> make_content_manager() {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  WebKitUserScript* scripts[] = {
      webkit_user_script_new_for_world(
          bridge_world_script().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr),
      webkit_user_script_new(kPageWorldScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
  };
  for (WebKitUserScript* script : scripts) {
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
  return content;
}

// Developer extras follow the window setting; WebInspector needs them enabled.
GObjectPtr<WebKitSettings> make_settings(bool developer_tools) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), developer_tools);
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  return settings;
}

}  // namespace

// A ledger exists from the start and is replaced each time the page is lost.
WebWindow::WebWindow(const config::WindowConfig& settings, const BridgeTarget& bridge,
                     std::function<void()> closed)
    : label_(settings.label),
      bridge_(bridge),
      closed_(std::move(closed)),
      ledger_(std::make_shared<ReplyLedger>()),
      content_(make_content_manager()) {
  // Connect before registering, so no message can arrive unhandled.
  const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  // The detailed signal name ties this handler to kBridgeHandler messages only.
  g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_.get(), kBridgeHandler, kBridgeWorld);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), settings.width, settings.height);
  // Only the minimum size is hinted; the other fields stay zero and are ignored.
  GdkGeometry minimum{};
  minimum.min_width = settings.min_width;
  minimum.min_height = settings.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window_), settings.resizable);
  if (settings.centered)
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  const auto web_settings = make_settings(settings.developer_tools);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_.get(),
                              "settings", web_settings.get(), nullptr));
  // The notice floats over the view. The overlay is packed at the end of the box, so a menu bar
  // packed at the start later sits above it.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  // make_notice sets notice_ here, before the keeper below is given notice_.
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), make_notice());
  layout_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(layout_), overlay, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), layout_);
  view_ = WEBKIT_WEB_VIEW(view);
  window_events_ = std::make_unique<WindowEvents>(window_, label_, *bridge_.events);
  if (settings.developer_tools) {
    inspector_ = std::make_unique<WebInspector>(view_, label_);
    console_ = std::make_unique<ConsoleForwarding>(view_);
  }
  // Before the keeper: a load it turns away is no failure to retry.
  if (label_ == config::kMainWindowLabel) {
    guard_ = std::make_unique<NavigationGuard>(
        view_, label_, bridge_.app_origin, bridge_.open_link,
        [this](std::string_view uri) { return keeper_ && keeper_->is_built_in_load(uri); });
  }
  keeper_ = std::make_unique<PageKeeper>(
      view_, notice_,
      PageIdentity{label_, bridge_.product_name, bridge_.app_origin_text, bridge_.app_origin},
      settings.url,
      [this] {
        // The page is gone: its calls in flight are answered nowhere.
        ledger_ = std::make_shared<ReplyLedger>();
      },
      [this] {
        const char* uri = webkit_web_view_get_uri(view_);
        // Recomputed at every commit from the view's current URI; only Local content counts.
        shows_app_origin_ =
            uri != nullptr && classify_frame(bridge_.app_origin, uri) == config::ContentKind::Local;
        // A new document: the old one's listeners, undelivered events and
        // native objects go.
        bridge_.page_gone(label_);
      });
  // Loaded only after keeper_ is set, so the first commit already goes through its callbacks.
  keeper_->load();
  // The notice stays hidden here because make_notice set no-show-all on it.
  gtk_widget_show_all(window_);
}

// Creates the styled label that PageKeeper shows and hides, and stores it in notice_.
GtkWidget* WebWindow::make_notice() {
  notice_ = gtk_label_new("Reloading after a display error ...");
  gtk_widget_set_halign(notice_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(notice_, GTK_ALIGN_CENTER);
  GObjectPtr<GtkCssProvider> style(gtk_css_provider_new());
  gtk_css_provider_load_from_data(
      style.get(),
      "label { background: #111; color: #fff; padding: 16px 28px; border-radius: 12px;"
      " font-size: 20px; font-weight: bold; }",
      -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(notice_),
                                 GTK_STYLE_PROVIDER(style.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Shown only while a page is being reloaded.
  gtk_widget_set_no_show_all(notice_, TRUE);
  return notice_;
}

// Releases the helpers attached to the view first. on_destroy may already have released them and
// cleared window_, and then only the content manager and ledger remain to handle.
WebWindow::~WebWindow() {
  guard_.reset();
  keeper_.reset();
  window_events_.reset();
  inspector_.reset();
  console_.reset();
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  // Refuse what is still owed while the view can still take it.
  ledger_.reset();
  if (window_ != nullptr) {
    // Disconnected before destroying, so on_destroy does not run and call closed_ from inside this
    // destructor.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

std::string WebWindow::title() const {
  const char* title = window_ != nullptr ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  return title != nullptr ? title : "";
}

void WebWindow::show() {
  if (window_ != nullptr)
    gtk_widget_show(window_);
}

void WebWindow::focus() {
  if (window_ != nullptr)
    gtk_window_present(GTK_WINDOW(window_));
}

void WebWindow::set_menu_bar(GtkWidget* bar, GObjectPtr<GtkAccelGroup> accelerators) {
  // With the window already gone, the bar is destroyed, since nothing else will hold it.
  if (window_ == nullptr) {
    if (bar != nullptr)
      gtk_widget_destroy(bar);
    return;
  }
  // A new bar and accelerator group replace the previous ones, which are removed first.
  if (menu_bar_ != nullptr)
    gtk_widget_destroy(menu_bar_);
  if (accelerators_)
    gtk_window_remove_accel_group(GTK_WINDOW(window_), accelerators_.get());
  menu_bar_ = bar;
  accelerators_ = std::move(accelerators);
  if (accelerators_)
    gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_.get());
  if (menu_bar_ != nullptr) {
    // Packed at the start of the box, above the overlay that was packed at the end.
    gtk_box_pack_start(GTK_BOX(layout_), menu_bar_, FALSE, FALSE, 0);
    gtk_widget_show_all(menu_bar_);
  }
}

void WebWindow::edit(const char* command) {
  if (view_ != nullptr)
    webkit_web_view_execute_editing_command(view_, command);
}

void WebWindow::minimize() {
  if (window_ != nullptr)
    gtk_window_iconify(GTK_WINDOW(window_));
}

void WebWindow::close() {
  if (window_ != nullptr)
    gtk_window_close(GTK_WINDOW(window_));
}

void WebWindow::toggle_inspector() {
  if (inspector_)
    inspector_->toggle();
}

void WebWindow::toggle_maximize() {
  // A window that cannot be resized is neither maximized nor unmaximized.
  if (window_ == nullptr || !gtk_window_get_resizable(GTK_WINDOW(window_)))
    return;
  if (gtk_window_is_maximized(GTK_WINDOW(window_)))
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
}

GdkWindow* WebWindow::gdk_window() const {
  return window_ != nullptr ? gtk_widget_get_window(window_) : nullptr;
}

WindowState WebWindow::state() const {
  WindowState state;
  if (window_ == nullptr)
    return state;
  GtkWindow* window = GTK_WINDOW(window_);
  // GTK sizes are logical; multiplying by the scale gives device pixels. At scale 2, 800×600
  // becomes 1600×1200.
  const int scale = gtk_widget_get_scale_factor(window_);
  state.scale_factor = scale;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  state.inner_size = {width * scale, height * scale};
  // Without a GdkWindow, for example before the window is realized, the outer size falls back to
  // the inner size and positions stay at their defaults.
  state.outer_size = state.inner_size;
  if (GdkWindow* surface = gdk_window()) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(surface, &x, &y);
    state.inner_position = {x * scale, y * scale};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    state.outer_position = {frame.x * scale, frame.y * scale};
    state.outer_size = {frame.width * scale, frame.height * scale};
    const GdkWindowState flags = gdk_window_get_state(surface);
    state.maximized = (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  state.focused = gtk_window_is_active(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  // GTK 3 has no switch of its own for these: a window that can be resized
  // can be maximized, and every normal window can be minimized.
  state.maximizable = state.resizable;
  state.minimizable = true;
  state.closable = gtk_window_get_deletable(window);
  state.visible = gtk_widget_get_visible(window_);
  state.enabled = gtk_widget_get_sensitive(window_);
  state.theme = desktop_theme();
  if (view_ != nullptr) {
    int x = 0;
    int y = 0;
    // The view's top-left corner in window coordinates: below a 30-pixel menu bar, y is 30 before
    // scaling.
    gtk_widget_translate_coordinates(GTK_WIDGET(view_), window_, 0, 0, &x, &y);
    state.webview_position = {x * scale, y * scale};
    state.webview_size = {gtk_widget_get_allocated_width(GTK_WIDGET(view_)) * scale,
                          gtk_widget_get_allocated_height(GTK_WIDGET(view_)) * scale};
  }
  return state;
}

// The view dies with the window, so every helper tied to it goes first. The pointers are cleared
// so later calls to show, focus and the others do nothing.
void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto& window = *static_cast<WebWindow*>(self);
  window.guard_.reset();
  window.keeper_.reset();
  window.window_events_.reset();
  window.inspector_.reset();
  window.console_.reset();
  window.view_ = nullptr;
  window.menu_bar_ = nullptr;
  window.window_ = nullptr;
  // May delete the window: nothing of it is touched after this.
  auto closed = std::move(window.closed_);
  closed();
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* raw_reply, gpointer self) {
  // Nothing may throw into WebKit; a message dropped here is refused when its
  // reply is released.
  try {
    handle_script_message(*static_cast<WebWindow*>(self), message, raw_reply);
  } catch (...) {
  }
  // TRUE tells WebKit the message is handled; the reply is answered through ScriptReply.
  return TRUE;
}

void WebWindow::handle_script_message(WebWindow& window, JSCValue* message,
                                      WebKitScriptMessageReply* raw_reply) {
  // The reply is wrapped before anything can fail, so every path below either answers or, on
  // release, refuses.
  auto reply = std::make_unique<ScriptReply>(raw_reply, jsc_value_get_context(message));
  const auto text = message_text(message);
  const auto parsed = text ? parse_bridge_message(*text) : std::nullopt;
  if (!parsed) {
    reply->send(refusal(kMalformedCall));
    return;
  }
  // Taken once, so every call of this message goes to the same ledger, even if a page loss
  // replaces ledger_ meanwhile.
  auto& ledger = *window.ledger_;
  switch (parsed->kind) {
    case BridgeMessage::Kind::kClaim:
      ledger.claim(parsed->tickets, std::move(reply));
      return;
    case BridgeMessage::Kind::kGone:
      window.bridge_.events->forget_document({window.label_, parsed->document});
      reply->send("\n[]");
      return;
    case BridgeMessage::Kind::kWait:
      // Only the application's documents can listen; others wait for nothing.
      if (window.classify(parsed->origin) == config::ContentKind::Local)
        window.bridge_.events->wait({window.label_, parsed->document}, std::move(reply));
      else
        reply->send(refusal("this document receives no events"));
      return;
    case BridgeMessage::Kind::kCalls:
      break;
  }

  const auto content = window.classify(parsed->origin);
  // The batch holds the single reply; its answers leave together once the batch is closed and
  // every ticket is answered.
  const auto batch = ledger.open_batch(std::move(reply));
  for (const auto call_text : parsed->calls) {
    const auto numbered = split_call_number(call_text);
    // A call with no number gets no ticket and no answer.
    if (!numbered)
      continue;
    // The ticket is taken before parsing, so a call that does not parse is answered with its error
    // in its place.
    const auto ticket = ledger.add_call(batch, numbered->number);
    auto call = parse_bridge_call(numbered->body);
    if (!call) {
      ledger.answer(ticket, Error{call.error()});
      continue;
    }
    // Answers come back on any thread carrying only the ticket; the ledger
    // is reached on the UI thread alone, without a detour when the answer is
    // already there. An answer for a closed window finds nothing.
    auto answer = [ledger = std::weak_ptr<ReplyLedger>(window.ledger_), ticket](Answer result) {
      // On the UI thread the answer goes straight to the ledger; from any other thread it is
      // posted there first.
      if (on_ui_thread()) {
        if (const auto alive = ledger.lock())
          alive->answer(ticket, std::move(result));
        return;
      }
      post_to_ui_thread([ledger, ticket, result = std::move(result)]() mutable {
        if (const auto alive = ledger.lock())
          alive->answer(ticket, std::move(result));
      });
    };
    // A call that fails to be routed (out of memory) fails alone; the batch
    // must still be closed, or its reply would never leave.
    try {
      window.bridge_.router->route(call.value().command, std::move(call.value().payload),
                                   window.label_, parsed->document, content, answer);
    } catch (const std::exception& error) {
      ledger.answer(ticket, Error{std::string("the IPC call failed: ") + error.what()});
    }
  }
  // Closed after every call is added, whether or not they were answered or routed.
  ledger.close_batch(batch);
}

// Two calls in a row from the same frame origin classify it only once; a different origin replaces
// the cached pair.
config::ContentKind WebWindow::classify(std::string_view frame_origin) {
  // Calls come in runs from one page; parse its origin once per run.
  if (frame_origin != last_frame_origin_) {
    last_kind_ = classify_frame(bridge_.app_origin, frame_origin);
    last_frame_origin_ = frame_origin;
  }
  return last_kind_;
}

}  // namespace tovira::shell::gtk
