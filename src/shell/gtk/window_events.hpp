#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/window_host.hpp"

namespace tovira::shell {
class EventHub;
}

namespace tovira::shell::gtk {

// Tells the listeners of a window's page what happens to the window:
// "window:resized", "window:moved", "window:focus", "window:blur",
// "window:scale-changed" and "window:close-requested". UI thread only; the
// window and the hub must outlive it.
class WindowEvents {
 public:
  WindowEvents(GtkWidget* window, std::string label, EventHub& events);
  ~WindowEvents();
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

 private:
  static gboolean on_configure(GtkWidget* window, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus_in(GtkWidget* window, GdkEvent* event, gpointer self);
  static gboolean on_focus_out(GtkWidget* window, GdkEvent* event, gpointer self);
  static gboolean on_delete(GtkWidget* window, GdkEvent* event, gpointer self);
  static void on_scale(GObject* window, GParamSpec* property, gpointer self);
  void emit(const char* event, const std::string& payload);

  GtkWidget* window_;
  std::string label_;
  EventHub& events_;
  Size last_size_;
  Position last_position_;
};

}  // namespace tovira::shell::gtk
