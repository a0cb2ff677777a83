#include "shell/gtk/script_bridge.hpp"

#include <nlohmann/json.hpp>

namespace tovira::shell::gtk {

namespace {

GObjectPtr<JSCValue> element(JSCValue* array, guint index) {
  return GObjectPtr<JSCValue>(jsc_value_object_get_property_at_index(array, index));
}

std::string string_of(JSCValue* value) {
  GCharsPtr text(jsc_value_to_string(value));
  return text ? std::string(text.get()) : std::string();
}

const Error kMalformed{"the IPC call was malformed"};

}  // namespace

Result<BridgeCall> decode_bridge_message(JSCValue* message) {
  if (!jsc_value_is_array(message))
    return kMalformed;
  const auto command = element(message, 0);
  const auto kind = element(message, 1);
  const auto data = element(message, 2);
  const auto url = element(message, 3);
  const auto top = element(message, 4);
  if (!jsc_value_is_string(command.get()) || !jsc_value_is_string(kind.get()) ||
      !jsc_value_is_string(url.get()) || !jsc_value_is_boolean(top.get()))
    return kMalformed;

  BridgeCall call;
  call.command = string_of(command.get());
  call.frame_url = string_of(url.get());
  call.top_level = jsc_value_to_boolean(top.get());
  const std::string kind_text = string_of(kind.get());
  if (kind_text == "b" && jsc_value_is_typed_array(data.get()) &&
      jsc_value_typed_array_get_type(data.get()) == JSC_TYPED_ARRAY_UINT8) {
    gsize length = 0;
    const auto* bytes =
        static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(data.get(), &length));
    call.payload = commands::RawBytes(bytes, bytes + length);
    return call;
  }
  if (kind_text != "j" || !jsc_value_is_string(data.get()))
    return kMalformed;
  auto args = nlohmann::json::parse(string_of(data.get()), nullptr, false);
  if (args.is_discarded())
    return Error{"the IPC call's arguments were not valid JSON"};
  call.payload = std::move(args);
  return call;
}

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(ref_object(context)) {}

ScriptReply::ScriptReply(const ScriptReply& other)
    : reply_(webkit_script_message_reply_ref(other.reply_)),
      context_(ref_object(other.context_.get())) {}

ScriptReply::~ScriptReply() {
  webkit_script_message_reply_unref(reply_);
}

void ScriptReply::send(const Answer& answer) const {
  std::string wrapped;
  if (answer.ok()) {
    const auto& value = answer.value().text;
    wrapped.reserve(value.size() + 20);
    wrapped.append(R"({"ok":true,"value":)").append(value).push_back('}');
  } else {
    // Error texts may quote bytes web content sent; keep the answer valid JSON.
    wrapped.append(R"({"ok":false,"error":)")
        .append(nlohmann::json(answer.error())
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        .push_back('}');
  }
  GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), wrapped.c_str()));
  webkit_script_message_reply_return_value(reply_, value.get());
}

}  // namespace tovira::shell::gtk
