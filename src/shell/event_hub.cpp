#include "shell/event_hub.hpp"

#include <algorithm>

#include "support/json_text.hpp"

namespace tovira::shell {

bool is_event_name(std::string_view event) {
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

namespace {

Error bad_event_name(std::string_view event) {
  return Error{"invalid event name " + json_string(event) +
               ": use letters, digits and - / : _ only"};
}

}  // namespace

Result<std::uint64_t> EventHub::listen(std::string_view window, std::string_view event,
                                       std::optional<std::string> target, std::uint64_t handler) {
  if (!is_event_name(event))
    return bad_event_name(event);
  const std::uint64_t id = next_id_++;
  listeners_.emplace(id, Listener{std::string(window), std::string(event),
                                  target.value_or(std::string(window)), handler});
  return id;
}

Status EventHub::unlisten(std::string_view window, std::string_view event, std::uint64_t id) {
  if (!is_event_name(event))
    return bad_event_name(event);
  const auto found = listeners_.find(id);
  // Only the page that made a listener may remove it.
  if (found != listeners_.end() && found->second.window == window && found->second.event == event)
    listeners_.erase(found);
  return ok_status();
}

void EventHub::forget_window(std::string_view window) {
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.window == window; });
}

Status EventHub::emit(std::string_view event, std::string_view payload_json) {
  if (!is_event_name(event))
    return bad_event_name(event);
  send(event, std::nullopt, payload_json);
  return ok_status();
}

Status EventHub::emit_to(std::string_view target, std::string_view event,
                         std::string_view payload_json) {
  if (!is_event_name(event))
    return bad_event_name(event);
  send(event, target, payload_json);
  return ok_status();
}

void EventHub::send(std::string_view event, const std::optional<std::string_view>& target,
                    std::string_view payload_json) {
  // One message array per window, built in listener order.
  std::map<std::string, std::string, std::less<>> by_window;
  const std::string event_text = json_string(event);
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event || (target && listener.target != *target))
      continue;
    std::string& messages = by_window[listener.window];
    messages += messages.empty() ? "[" : ",";
    messages += "{\"handler\":" + std::to_string(listener.handler) + ",\"event\":" + event_text +
                ",\"id\":" + std::to_string(id) + ",\"payload\":";
    messages += payload_json;
    messages += '}';
  }
  for (auto& [window, messages] : by_window) {
    messages += ']';
    sink_.deliver_events(window, std::move(messages));
  }
}

}  // namespace tovira::shell
