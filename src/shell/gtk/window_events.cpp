/*
 * Turns GTK signals on one top-level window into named events sent through the EventHub to that
 * window's label. The constructor connects five handlers with this object as their user data, and
 * the destructor disconnects every handler carrying that data, so the window must still exist when
 * this object goes. Configure events are converted to physical pixels and sent only when the size
 * or position really changed, compared against last_size_ and last_position_. Each handler that
 * returns a gboolean returns FALSE, so GTK's own handling still runs.
 */
#include "shell/gtk/window_events.hpp"

#include "shell/event_hub.hpp"
#include "shell/geometry_json.hpp"
#include "support/json_writer.hpp"

namespace tovira::shell::gtk {

WindowEvents::WindowEvents(GtkWidget* window, std::string label, EventHub& events)
    : window_(window), label_(std::move(label)), events_(events) {
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
}

WindowEvents::~WindowEvents() {
  // Without this, a signal arriving after destruction would call a handler with a dangling
  // pointer.
  g_signal_handlers_disconnect_by_data(window_, this);
}

void WindowEvents::emit(const char* event, const std::string& payload) {
  (void)events_.emit_to(label_, event, payload);
}

gboolean WindowEvents::on_configure(GtkWidget* window, GdkEventConfigure* event, gpointer self) {
  auto& events = *static_cast<WindowEvents*>(self);
  // Sizes are reported in physical pixels: a 800 x 600 window at scale 2 is sent as 1600 x 1200.
  const int scale = gtk_widget_get_scale_factor(window);
  const Size size{event->width * scale, event->height * scale};
  const Position position{event->x * scale, event->y * scale};
  // The window system repeats configure events that change nothing.
  if (size.width != events.last_size_.width || size.height != events.last_size_.height) {
    events.last_size_ = size;
    events.emit("window:resized",
                write_json([&](JsonWriter& json) { write_size(json, size); }).text);
  }
  if (position.x != events.last_position_.x || position.y != events.last_position_.y) {
    events.last_position_ = position;
    events.emit("window:moved",
                write_json([&](JsonWriter& json) { write_position(json, position); }).text);
  }
  // FALSE lets other handlers and GTK's default handling still see the event.
  return FALSE;
}

gboolean WindowEvents::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WindowEvents*>(self)->emit("window:focus", "null");
  return FALSE;
}

gboolean WindowEvents::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WindowEvents*>(self)->emit("window:blur", "null");
  return FALSE;
}

gboolean WindowEvents::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // Told, not asked: the window closes all the same.
  static_cast<WindowEvents*>(self)->emit("window:close-requested", "null");
  return FALSE;
}

void WindowEvents::on_scale(GObject* window, GParamSpec*, gpointer self) {
  auto& events = *static_cast<WindowEvents*>(self);
  // The notification carries no geometry, so the current size is read from the window and scaled
  // as configure events are, giving a payload such as {"scaleFactor":2,"size":...}.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  JsonWriter payload;
  payload.begin_object().key("scaleFactor").number(scale).key("size");
  write_size(payload, Size{width * scale, height * scale});
  payload.end_object();
  events.emit("window:scale-changed", payload.text());
}

}  // namespace tovira::shell::gtk
