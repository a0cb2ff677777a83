#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/gtk/gobject_ptr.hpp"
#include "support/json_text.hpp"

namespace tovira::shell::gtk {

// The whole text of a string message as UTF-8, NUL characters included (raw
// bytes carry them, and a command name must not be cut short at one). Empty
// when the message is not a string.
std::optional<std::string> message_text(JSCValue* message);

// The answer channel of one call; copies share it. Send exactly once, on the
// UI thread.
class ScriptReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ScriptReply(const ScriptReply& other);
  ScriptReply& operator=(const ScriptReply&) = delete;
  ~ScriptReply();

  void send(const Answer& answer) const;

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

}  // namespace tovira::shell::gtk
