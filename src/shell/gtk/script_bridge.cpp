#include "shell/gtk/script_bridge.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace tovira::shell::gtk {

namespace {

GObjectPtr<JSCValue> element(JSCValue* array, guint index) {
  return GObjectPtr<JSCValue>(jsc_value_object_get_property_at_index(array, index));
}

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// The whole string as UTF-8, including any NUL characters (raw bytes carry
// them, and a command name must not be cut short at one).
std::string string_of(JSCValue* value) {
  std::unique_ptr<GBytes, BytesUnref> bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes)
    return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
}

const Error kMalformed{"the IPC call was malformed"};

// Raw bytes cross from the page as a string with one character per byte, which
// arrives here as UTF-8: every character must be below U+0100.
std::optional<commands::RawBytes> bytes_of_byte_string(const std::string& text) {
  commands::RawBytes bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) {
      bytes.push_back(lead);
      continue;
    }
    // Two-byte sequences C2 80 .. C3 BF encode U+0080 .. U+00FF.
    if ((lead != 0xC2 && lead != 0xC3) || at + 1 == text.size())
      return std::nullopt;
    const auto next = static_cast<std::uint8_t>(text[++at]);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(((lead & 0x1F) << 6) | (next & 0x3F)));
  }
  return bytes;
}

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
  if (!jsc_value_is_string(data.get()))
    return kMalformed;
  if (kind_text == "b") {
    auto bytes = bytes_of_byte_string(string_of(data.get()));
    if (!bytes)
      return kMalformed;
    call.payload = std::move(*bytes);
    return call;
  }
  if (kind_text != "j")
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
