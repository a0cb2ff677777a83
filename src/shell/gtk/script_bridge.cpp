/*
 * Carries script messages between WebKit and the bridge. message_text reads a string message's raw
 * bytes. ScriptReply holds references to the reply and its JavaScript context and sends one string
 * back. If it is destroyed unsent, it sends a refusal.
 */
#include "shell/gtk/script_bridge.hpp"

namespace tovira::shell::gtk {

std::optional<std::string> message_text(JSCValue* message) {
  if (!jsc_value_is_string(message))
    return std::nullopt;
  GBytesPtr bytes(jsc_value_to_string_as_bytes(message));
  if (!bytes)
    return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
}

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(ref_object(context)) {}

ScriptReply::~ScriptReply() {
  if (sent_)
    return;
  try {
    // A destructor must not throw, so a refusal that fails is dropped.
    send(refusal("the IPC call was not answered"));
  } catch (...) {
  }
}

void ScriptReply::send(const std::string& text) {
  // Marked before sending, so if the send throws, the destructor does not try a second reply.
  sent_ = true;
  GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), text.c_str()));
  webkit_script_message_reply_return_value(reply_.get(), value.get());
}

}  // namespace tovira::shell::gtk
