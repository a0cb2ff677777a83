#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "shell/gtk/gobject_ptr.hpp"
#include "support/json_text.hpp"

namespace tovira::shell::gtk {

// The whole text of a string message as UTF-8, NUL characters included (raw
// bytes carry them, and a command name must not be cut short at one). Empty
// when the message is not a string.
std::optional<std::string> message_text(JSCValue* message);

struct ScriptReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    webkit_script_message_reply_unref(reply);
  }
};

// The answer channel of one call. Made, sent and released on the UI thread
// only: WebKit's objects must not be released anywhere else.
class ScriptReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);

  void send(const Answer& answer) const;

 private:
  std::unique_ptr<WebKitScriptMessageReply, ScriptReplyUnref> reply_;
  GObjectPtr<JSCContext> context_;
};

// The replies of one window's unanswered calls, by call number, so that an
// answer computed on another thread carries only the number back and the
// reply never leaves the UI thread. UI thread only.
class PendingReplies {
 public:
  std::uint64_t add(ScriptReply reply);
  // Sends the answer of call `id` and forgets its reply; does nothing for a
  // number it does not hold.
  void answer(std::uint64_t id, const Answer& answer);

 private:
  std::unordered_map<std::uint64_t, ScriptReply> replies_;
  std::uint64_t next_id_ = 0;
};

}  // namespace tovira::shell::gtk
