#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/reply_ledger.hpp"
#include "support/glib_handles.hpp"

namespace tovira::shell::gtk {

// The whole text of a string message as UTF-8, NUL characters included (raw
// bytes carry them, and a command name must not be cut short at one). Nothing
// when the message is not a string.
std::optional<std::string> message_text(JSCValue* message);

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    webkit_script_message_reply_unref(reply);
  }
};

// The reply channel of one message. Made, sent and released on the UI thread
// only: WebKit's objects must not be released anywhere else. Released unsent
// (its window closed, or handling the message failed), it sends a refusal,
// so the page never waits for a message that will not be answered.
class ScriptReply final : public ReplySink {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~ScriptReply() override;
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void send(const std::string& text) override;

 private:
  std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref> reply_;
  GObjectPtr<JSCContext> context_;
  bool sent_ = false;
};

}  // namespace tovira::shell::gtk
