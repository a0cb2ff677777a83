#include "shell/gtk/script_bridge.hpp"

#include <utility>

namespace tovira::shell::gtk {

namespace {

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

std::optional<std::string> string_of(JSCValue* value) {
  if (!jsc_value_is_string(value))
    return std::nullopt;
  std::unique_ptr<GBytes, BytesUnref> bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes)
    return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
}

}  // namespace

std::optional<std::vector<std::string>> message_strings(JSCValue* message) {
  if (!jsc_value_is_array(message))
    return std::nullopt;
  GObjectPtr<JSCValue> length_value(jsc_value_object_get_property(message, "length"));
  // An array's length is an unsigned 32-bit number.
  const auto length = static_cast<guint>(jsc_value_to_double(length_value.get()));
  std::vector<std::string> strings;
  strings.reserve(length);
  for (guint index = 0; index < length; ++index) {
    GObjectPtr<JSCValue> element(jsc_value_object_get_property_at_index(message, index));
    auto text = string_of(element.get());
    if (!text)
      return std::nullopt;
    strings.push_back(std::move(*text));
  }
  return strings;
}

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(ref_object(context)) {}

void ScriptReply::send(const std::string& text) {
  GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), text.c_str()));
  webkit_script_message_reply_return_value(reply_.get(), value.get());
}

}  // namespace tovira::shell::gtk
