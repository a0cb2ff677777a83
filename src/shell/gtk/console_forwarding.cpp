/*
 * Receives, on the UI thread, the console batches that the web process extension sends to one web
 * view, and writes each message through ConsoleLog to standard error. A user-message handler
 * claims only messages named kConsoleMessageName and checks the batch's GVariant type. It then
 * adds each (level, source, line, text) entry to the log, followed by the batch's dropped count.
 * When the log holds dropped messages, a one-shot timer reports them later, so the count still
 * appears if no later batch comes; the destructor disconnects the handler and removes that timer.
 */
#include "shell/gtk/console_forwarding.hpp"

#include <cstdio>
#include <string>

#include "shell/gtk/console_protocol.hpp"

namespace tovira::shell::gtk {

namespace {

// A second after messages were dropped, their count is written even if the
// page has gone quiet.
constexpr guint kReportDelayMs = 1000;

// kLog and any wire value outside the enum both end up as ConsoleLevel::kLog.
ConsoleLevel level_of(std::uint32_t level) {
  switch (static_cast<ConsoleWireLevel>(level)) {
    case ConsoleWireLevel::kInfo:
      return ConsoleLevel::kInfo;
    case ConsoleWireLevel::kWarning:
      return ConsoleLevel::kWarn;
    case ConsoleWireLevel::kError:
      return ConsoleLevel::kError;
    case ConsoleWireLevel::kDebug:
      return ConsoleLevel::kDebug;
    case ConsoleWireLevel::kLog:
      break;
  }
  return ConsoleLevel::kLog;
}

void write_line(std::string_view line) {
  // One write per line, so lines of other writers do not cut into it.
  std::string whole(line);
  whole += '\n';
  std::fwrite(whole.data(), 1, whole.size(), stderr);
}

}  // namespace

ConsoleForwarding::ConsoleForwarding(WebKitWebView* view) : view_(view), log_(write_line) {
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
}

ConsoleForwarding::~ConsoleForwarding() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (report_timer_ != 0)
    g_source_remove(report_timer_);
}

void ConsoleForwarding::load_extension() {
#ifdef TOVIRA_WEB_EXTENSIONS_DIR
  webkit_web_context_set_web_extensions_directory(webkit_web_context_get_default(),
                                                  TOVIRA_WEB_EXTENSIONS_DIR);
#endif
}

// Returning FALSE for other names leaves those messages to other handlers, while TRUE marks a
// console batch as handled even when writing it fails.
gboolean ConsoleForwarding::on_user_message(WebKitWebView*, WebKitUserMessage* message,
                                            gpointer self) {
  const char* name = webkit_user_message_get_name(message);
  if (name == nullptr || std::string_view(name) != kConsoleMessageName)
    return FALSE;
  // Nothing may throw into WebKit; a batch that cannot be written is lost.
  try {
    static_cast<ConsoleForwarding*>(self)->take(webkit_user_message_get_parameters(message));
  } catch (...) {
  }
  return TRUE;
}

void ConsoleForwarding::take(GVariant* batch) {
  // A batch of any other shape, such as one without the dropped count, is ignored whole.
  if (batch == nullptr || !g_variant_is_of_type(batch, G_VARIANT_TYPE(kConsoleBatchType)))
    return;
  g_autoptr(GVariant) entries = g_variant_get_child_value(batch, 0);
  guint64 dropped = 0;
  g_variant_get_child(batch, 1, "t", &dropped);
  GVariantIter iter;
  g_variant_iter_init(&iter, entries);
  guint32 level = 0;
  const char* source = nullptr;
  guint32 line = 0;
  const char* text = nullptr;
  // The &s formats borrow the strings from `entries` without copying, and `entries` stays alive
  // until this call ends.
  while (g_variant_iter_next(&iter, "(u&su&s)", &level, &source, &line, &text))
    log_.add({level_of(level), source, line, text});
  log_.add_dropped(dropped);
  // A running timer is not restarted, so the report comes at most a second after the first drop
  // that is still pending.
  if (log_.has_dropped() && report_timer_ == 0)
    report_timer_ = g_timeout_add(kReportDelayMs, on_report_due, this);
}

gboolean ConsoleForwarding::on_report_due(gpointer self) {
  auto& forwarding = *static_cast<ConsoleForwarding*>(self);
  forwarding.report_timer_ = 0;
  forwarding.log_.report_dropped();
  return G_SOURCE_REMOVE;
}

}  // namespace tovira::shell::gtk
