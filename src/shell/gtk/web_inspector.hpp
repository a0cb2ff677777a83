#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "support/glib_handles.hpp"

namespace tovira::shell::gtk {

// The web inspector of one web view, for development builds (the view's
// settings must enable developer extras). It always opens in a window of its
// own, titled "Web Inspector — <label>". UI thread only.
class WebInspector final {
 public:
  WebInspector(WebKitWebView* view, const std::string& label);
  ~WebInspector();
  WebInspector(const WebInspector&) = delete;
  WebInspector& operator=(const WebInspector&) = delete;

  // Opens the inspector, or closes it when it is open or on its way.
  void toggle();

 private:
  static gboolean on_attach(WebKitWebInspector* inspector, gpointer self);
  static gboolean on_open_window(WebKitWebInspector* inspector, gpointer self);
  static gboolean on_title_due(gpointer self);

  GObjectPtr<WebKitWebInspector> inspector_;
  std::string title_;
  guint title_source_ = 0;
};

}  // namespace tovira::shell::gtk
