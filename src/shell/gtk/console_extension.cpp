// A web process extension, built and loaded by development builds only. It
// hands each page's console messages, as the web engine records them, to the
// page's web view in the UI process, where console_forwarding.cpp writes them
// to standard error. The engine gives the true source and line of each
// console call and uncaught exception; no page script takes part.
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/console_protocol.hpp"
#include "support/glib_handles.hpp"

namespace tovira::shell::gtk {
namespace {

static_assert(WEBKIT_CONSOLE_MESSAGE_LEVEL_INFO == std::uint32_t(ConsoleWireLevel::kInfo) &&
              WEBKIT_CONSOLE_MESSAGE_LEVEL_LOG == std::uint32_t(ConsoleWireLevel::kLog) &&
              WEBKIT_CONSOLE_MESSAGE_LEVEL_WARNING == std::uint32_t(ConsoleWireLevel::kWarning) &&
              WEBKIT_CONSOLE_MESSAGE_LEVEL_ERROR == std::uint32_t(ConsoleWireLevel::kError) &&
              WEBKIT_CONSOLE_MESSAGE_LEVEL_DEBUG == std::uint32_t(ConsoleWireLevel::kDebug));

// At most `bytes` of `text`, as valid UTF-8 (GVariant strings must be).
std::string bounded(const char* text, long bytes) {
  if (text == nullptr)
    return {};
  const auto length = static_cast<gssize>(strnlen(text, static_cast<std::size_t>(bytes)));
  const GCharsPtr valid(g_utf8_make_valid(text, length));
  return valid.get();
}

// One page's messages of the current batch. Lives in the page's data, so it
// goes with the page, and its timer with it.
class PageConsole {
 public:
  explicit PageConsole(WebKitWebPage* page) : page_(page) {
    // WebKit keeps this signal in the 4.1 API, marked deprecated there; it is
    // the only way to the engine's own record of a console message.
    g_signal_connect(page, "console-message-sent", G_CALLBACK(on_message), this);
  }
  ~PageConsole() {
    if (timer_ != 0)
      g_source_remove(timer_);
  }
  PageConsole(const PageConsole&) = delete;
  PageConsole& operator=(const PageConsole&) = delete;

 private:
  struct Entry {
    std::uint32_t level;
    std::string source;
    std::uint32_t line;
    std::string text;
  };

  static void on_message(WebKitWebPage*, WebKitConsoleMessage* message, gpointer self) {
    // Nothing may throw into WebKit; a message that cannot be kept is dropped.
    try {
      static_cast<PageConsole*>(self)->add(message);
    } catch (...) {
    }
  }

  static gboolean on_due(gpointer self) {
    auto& console = *static_cast<PageConsole*>(self);
    console.timer_ = 0;
    console.send();
    return G_SOURCE_REMOVE;
  }

  void add(WebKitConsoleMessage* message) {
    if (timer_ == 0)
      timer_ = g_timeout_add(kConsoleBatchMs, on_due, this);
    if (entries_.size() >= kConsoleBatchLimit) {
      ++dropped_;
      return;
    }
    entries_.push_back({webkit_console_message_get_level(message),
                        bounded(webkit_console_message_get_source_id(message), kConsoleSourceBytes),
                        webkit_console_message_get_line(message),
                        bounded(webkit_console_message_get_text(message), kConsoleTextBytes)});
  }

  void send() {
    GVariantBuilder messages;
    g_variant_builder_init(&messages, G_VARIANT_TYPE(kConsoleEntriesType));
    for (const auto& entry : entries_) {
      g_variant_builder_add(&messages, "(usus)", entry.level, entry.source.c_str(), entry.line,
                            entry.text.c_str());
    }
    GVariant* batch = g_variant_new(kConsoleBatchType, &messages, dropped_);
    entries_.clear();
    dropped_ = 0;
    // Takes the floating message, which takes the floating batch; no reply.
    webkit_web_page_send_message_to_view(page_, webkit_user_message_new(kConsoleMessageName, batch),
                                         nullptr, nullptr, nullptr);
  }

  WebKitWebPage* page_;
  std::vector<Entry> entries_;
  guint64 dropped_ = 0;
  guint timer_ = 0;
};

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  // Without memory for it the page's console stays unforwarded.
  try {
    auto console = std::make_unique<PageConsole>(page);
    g_object_set_data_full(G_OBJECT(page), "tovira-console", console.release(), [](gpointer data) {
      const std::unique_ptr<PageConsole> adopted(static_cast<PageConsole*>(data));
    });
  } catch (...) {
  }
}

}  // namespace
}  // namespace tovira::shell::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(tovira::shell::gtk::on_page_created),
                   nullptr);
}
