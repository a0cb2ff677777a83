/*
 * Keeps the shell's web windows in a map by label, plus a list in creation order, and answers the
 * window host's queries about windows, monitors and the cursor through GDK. `start` must come
 * first: it stores the configuration and router in the bridge that every window shares, and
 * subscribes to desktop theme changes. `open` resolves a window's URL and builds the WebWindow
 * with a close callback. That callback removes the window from both containers, frees its page's
 * listeners and resources, and ends the GTK main loop once no window is left.
 */
#include "shell/gtk/gtk_window_host.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

#include "config/url.hpp"
#include "shell/app_commands.hpp"
#include "shell/gtk/console_forwarding.hpp"
#include "shell/gtk/desktop_theme.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/window_label.hpp"
#include "support/json_text.hpp"

namespace tovira::shell::gtk {

namespace {

// GDK gives logical coordinates, and multiplying by the monitor's scale gives device pixels: a
// 1920x1080 area at scale 2 becomes 3840x2160, with x and y scaled alike.
MonitorInfo monitor_info(GdkMonitor* monitor) {
  MonitorInfo info;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  info.position = {area.x * scale, area.y * scale};
  info.size = {area.width * scale, area.height * scale};
  gdk_monitor_get_workarea(monitor, &area);
  info.work_position = {area.x * scale, area.y * scale};
  info.work_size = {area.width * scale, area.height * scale};
  info.scale_factor = scale;
  if (const char* model = gdk_monitor_get_model(monitor))
    info.name = model;
  return info;
}

// The right and bottom edges are excluded, so a point on the border between two side-by-side
// monitors belongs only to the right or lower one.
bool contains(const MonitorInfo& monitor, Position point) {
  return point.x >= monitor.position.x && point.y >= monitor.position.y &&
         point.x < monitor.position.x + monitor.size.width &&
         point.y < monitor.position.y + monitor.size.height;
}

}  // namespace

// Every window's page reaches the event hub, and this host's cleanup on page loss, through the
// shared bridge.
GtkWindowHost::GtkWindowHost() {
  bridge_.events = &events_;
  bridge_.page_gone = [this](std::string_view label) { page_gone(label); };
  resources_.on_freed([this] { menus_.refresh(); });
}

void GtkWindowHost::page_gone(std::string_view label) {
  events_.forget_window(label);
  resources_.forget_window(label);
}

void GtkWindowHost::show_about(GtkWindow* parent) const {
  gtk_show_about_dialog(parent, "program-name", config_->product_name.c_str(), "version",
                        config_->version.c_str(), "logo-icon-name", config::kIdentifier.data(),
                        nullptr);
}

// Removes the theme handlers that `start` connected with this host as their data.
GtkWindowHost::~GtkWindowHost() {
  if (GtkSettings* settings = gtk_settings_get_default())
    g_signal_handlers_disconnect_by_data(settings, this);
}

WebWindow* GtkWindowHost::find(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

std::optional<WindowState> GtkWindowHost::window_state(std::string_view label) {
  if (WebWindow* window = find(label))
    return window->state();
  return std::nullopt;
}

// Returns a copy, so callers may keep it while windows open or close.
std::vector<std::string> GtkWindowHost::window_labels() {
  return order_;
}

std::optional<MonitorInfo> GtkWindowHost::monitor_of_window(std::string_view label) {
  WebWindow* window = find(label);
  // An unknown label, or a window that has no GDK window yet, has no monitor.
  GdkWindow* surface = window != nullptr ? window->gdk_window() : nullptr;
  if (surface == nullptr)
    return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(), surface);
  return monitor != nullptr ? std::optional(monitor_info(monitor)) : std::nullopt;
}

std::optional<MonitorInfo> GtkWindowHost::primary_monitor() {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  return monitor != nullptr ? std::optional(monitor_info(monitor)) : std::nullopt;
}

std::optional<MonitorInfo> GtkWindowHost::monitor_at(Position point) {
  // Monitors are checked in GDK's order and the first one holding the point wins; a point in a gap
  // between monitors finds none.
  for (const auto& monitor : monitors()) {
    if (contains(monitor, point))
      return monitor;
  }
  return std::nullopt;
}

std::vector<MonitorInfo> GtkWindowHost::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  std::vector<MonitorInfo> all;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
      all.push_back(monitor_info(monitor));
  }
  return all;
}

Position GtkWindowHost::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  // Without a pointer device the position stays (0, 0).
  if (pointer != nullptr)
    gdk_device_get_position(pointer, nullptr, &x, &y);
  // The position is logical, so it is scaled by the monitor under it to match the device pixels of
  // monitor_info.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {x * scale, y * scale};
}

void GtkWindowHost::toggle_maximize(std::string_view label) {
  if (WebWindow* window = find(label))
    window->toggle_maximize();
}

void GtkWindowHost::toggle_devtools(std::string_view label) {
  if (WebWindow* window = find(label))
    window->toggle_inspector();
}

void GtkWindowHost::on_theme_changed(GObject*, GParamSpec*, gpointer self) {
  auto& host = *static_cast<GtkWindowHost*>(self);
  // The theme is encoded once as a JSON string, such as "dark" with its quotes. It goes to every
  // window in creation order and then to the application's listeners, and the results of emit_to
  // are ignored.
  const std::string theme = json_string(desktop_theme().value_or("light"));
  for (const auto& label : host.order_)
    (void)host.events_.emit_to(label, "window:theme-changed", theme);
  (void)host.events_.emit_to(kAppEventTarget, "theme-changed", theme);
}

void GtkWindowHost::post_to_ui(std::function<void()> job) {
  post_to_ui_thread(std::move(job));
}

bool GtkWindowHost::has_window(std::string_view label) {
  return windows_.contains(label);
}

void GtkWindowHost::show(std::string_view label) {
  if (const auto found = windows_.find(label); found != windows_.end())
    found->second->show();
}

void GtkWindowHost::focus(std::string_view label) {
  if (const auto found = windows_.find(label); found != windows_.end())
    found->second->focus();
}

std::optional<std::string> GtkWindowHost::title(std::string_view label) {
  if (const auto found = windows_.find(label); found != windows_.end())
    return found->second->title();
  return std::nullopt;
}

void GtkWindowHost::present_main() {
  if (!has_window(config::kMainWindowLabel)) {
    // Closed while another window kept the program running: made again as
    // the configuration says.
    const auto& windows = config_->windows;
    const auto main = std::find_if(windows.begin(), windows.end(), [](const auto& window) {
      return window.label == config::kMainWindowLabel;
    });
    // If the configuration has no main window record, nothing is shown or focused.
    if (main == windows.end())
      return;
    if (auto created = open(*main); !created) {
      std::fprintf(stderr, "tovira-kds: cannot open the main window again: %s\n",
                   created.error().c_str());
      return;
    }
  }
  show(config::kMainWindowLabel);
  focus(config::kMainWindowLabel);
}

void GtkWindowHost::close_all() {
  // Each page's listeners and resources are released before the clear below destroys the windows.
  for (const auto& label : order_)
    page_gone(label);
  windows_.clear();
  order_.clear();
}

void GtkWindowHost::start(const config::AppConfig& config, const CommandRouter& router,
                          std::function<void()> quit) {
  // The configuration is kept by address and read again when windows open, so it must outlive this
  // host's use of it.
  config_ = &config;
  quit_ = std::move(quit);
  bridge_.router = &router;
  bridge_.app_origin = config.app_origin_parts;
  bridge_.product_name = config.product_name;
  bridge_.app_origin_text = config.app_origin;
  // The console extension loads only when the configuration enables developer tools, and it loads
  // here, before any window is made.
  if (config.developer_tools)
    ConsoleForwarding::load_extension();
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_changed), this);
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(on_theme_changed), this);
  }
}

Status GtkWindowHost::create_window(const shell::WindowRequest& request) {
  config::WindowConfig window;
  window.label = request.label;
  window.url = request.url;
  window.title = request.title;
  window.width = request.width;
  window.height = request.height;
  window.min_width = request.min_width;
  window.min_height = request.min_height;
  window.resizable = request.resizable;
  // A requested window gets developer tools only when the application configuration enables them.
  window.developer_tools = config_->developer_tools;
  return open(std::move(window));
}

Status GtkWindowHost::create_configured_window(const config::WindowConfig& window) {
  return open(window);
}

Status GtkWindowHost::open(config::WindowConfig settings) {
  // The duplicate check comes before label validation, so a label already in use is always
  // reported as existing.
  if (windows_.contains(settings.label))
    return Error{"a window with label `" + settings.label + "` already exists"};
  if (auto label = check_window_label(settings.label); !label)
    return label;
  // A relative reference resolves against the application origin, and the resolved URL replaces
  // the configured one.
  auto url = config::resolve_url_reference(config_->app_origin, settings.url);
  if (!url)
    return Error{"invalid url `" + settings.url + "`: " + url.error()};
  settings.url = std::move(url).value();

  const std::string label = settings.label;
  auto window = std::make_unique<WebWindow>(settings, bridge_, [this, label] {
    windows_.erase(label);
    std::erase(order_, label);
    page_gone(label);
    // The program lives as long as one of its windows.
    if (windows_.empty())
      gtk_main_quit();
  });
  // The window is entered in both the map and the order list, which the close callback keeps in
  // step.
  windows_.emplace(label, std::move(window));
  order_.push_back(label);
  // The application's menu bar, if one is set, shows in new windows too.
  menus_.redraw();
  return ok_status();
}

}  // namespace tovira::shell::gtk
