#include "shell/gtk/web_inspector.hpp"

namespace tovira::shell::gtk {

WebInspector::WebInspector(WebKitWebView* view, const std::string& label)
    : inspector_(ref_object(webkit_web_view_get_inspector(view))),
      title_("Web Inspector \u2014 " + label) {
  g_signal_connect(inspector_.get(), "attach", G_CALLBACK(on_attach), this);
  g_signal_connect(inspector_.get(), "open-window", G_CALLBACK(on_open_window), this);
}

WebInspector::~WebInspector() {
  g_signal_handlers_disconnect_by_data(inspector_.get(), this);
  if (title_source_ != 0)
    g_source_remove(title_source_);
}

void WebInspector::toggle() {
  // The inspector's own view exists from the request to show it until it
  // has closed.
  if (webkit_web_inspector_get_web_view(inspector_.get()) != nullptr)
    webkit_web_inspector_close(inspector_.get());
  else
    webkit_web_inspector_show(inspector_.get());
}

gboolean WebInspector::on_attach(WebKitWebInspector* inspector, gpointer) {
  // WebKit docks the inspector into the page when the window has room for
  // it, and so shrinks the page being inspected, below the size the display
  // is laid out for. Detaching now has WebKit make the inspector's window
  // instead; the attach is then handled.
  webkit_web_inspector_detach(inspector);
  return TRUE;
}

gboolean WebInspector::on_open_window(WebKitWebInspector*, gpointer self) {
  // WebKit makes the window once this returns.
  auto& inspector = *static_cast<WebInspector*>(self);
  if (inspector.title_source_ == 0)
    inspector.title_source_ = g_idle_add(on_title_due, self);
  return FALSE;
}

gboolean WebInspector::on_title_due(gpointer self) {
  auto& inspector = *static_cast<WebInspector*>(self);
  inspector.title_source_ = 0;
  WebKitWebViewBase* view = webkit_web_inspector_get_web_view(inspector.inspector_.get());
  if (view == nullptr)
    return G_SOURCE_REMOVE;
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(window) && gtk_widget_is_toplevel(window))
    gtk_window_set_title(GTK_WINDOW(window), inspector.title_.c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace tovira::shell::gtk
