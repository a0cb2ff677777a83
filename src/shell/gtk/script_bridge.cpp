#include "shell/gtk/script_bridge.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace tovira::shell::gtk {

namespace {

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

}  // namespace

std::optional<std::string> message_text(JSCValue* message) {
  if (!jsc_value_is_string(message))
    return std::nullopt;
  std::unique_ptr<GBytes, BytesUnref> bytes(jsc_value_to_string_as_bytes(message));
  if (!bytes)
    return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data, size);
}

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(ref_object(context)) {}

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
  webkit_script_message_reply_return_value(reply_.get(), value.get());
}

std::uint64_t PendingReplies::add(ScriptReply reply) {
  const auto id = ++next_id_;
  replies_.emplace(id, std::move(reply));
  return id;
}

void PendingReplies::answer(std::uint64_t id, const Answer& answer) {
  auto node = replies_.extract(id);
  if (!node.empty())
    node.mapped().send(answer);
}

}  // namespace tovira::shell::gtk
