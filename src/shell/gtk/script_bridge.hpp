#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

#include "commands/argument_binding.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "support/json_text.hpp"

namespace tovira::shell::gtk {

// One call as the bridge world forwarded it.
struct BridgeCall {
  std::string command;
  commands::Payload payload;
  // The calling frame's address and whether it is the top frame, as the bridge
  // world read them.
  std::string frame_url;
  bool top_level = false;
};

// Reads [command, kind, data, frame_url, top_level]. Fails with a text for web
// content when the message does not have that shape or the JSON does not parse.
Result<BridgeCall> decode_bridge_message(JSCValue* message);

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
