#pragma once

#include <webkit2/webkit2.h>

#include "shell/console_log.hpp"

namespace tovira::shell::gtk {

// Development builds: writes the console messages of one web view's pages to
// standard error, as the console extension (console_extension.cpp) hands
// them over, within ConsoleLog's budget. UI thread only.
class ConsoleForwarding final {
 public:
  explicit ConsoleForwarding(WebKitWebView* view);
  ~ConsoleForwarding();
  ConsoleForwarding(const ConsoleForwarding&) = delete;
  ConsoleForwarding& operator=(const ConsoleForwarding&) = delete;

  // Has the web processes of every web view load the console extension;
  // before the first web view is made. Nothing in a build without it.
  static void load_extension();

 private:
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static gboolean on_report_due(gpointer self);
  void take(GVariant* batch);

  WebKitWebView* view_;
  ConsoleLog log_;
  // Reports the messages dropped when no later message comes to carry the
  // count.
  guint report_timer_ = 0;
};

}  // namespace tovira::shell::gtk
