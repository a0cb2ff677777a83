/*
 * Registers the event group's four rows; each reads its arguments, forwards them to EventHub and
 * answers in JSON. listen and unlisten take the window label and document token from the call, not
 * from the arguments, so a caller can name only its own document. emit and emit_to carry no caller
 * identity at all.
 */
#include "shell/event_commands.hpp"

#include <nlohmann/json.hpp>

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"
#include "shell/app_commands.hpp"
#include "shell/call_arguments.hpp"
#include "shell/event_hub.hpp"
#include "shell/ui_command.hpp"
#include "shell/window_host.hpp"
#include "shell/window_label.hpp"
#include "support/json_text.hpp"

namespace tovira::shell {

void register_event_commands(calls::CommandRegistry& registry, EventHub& events,
                             WindowHost& windows) {
  using calls::ArgumentReader;
  using calls::Call;
  // Binds the registry and the group name "event" so that each row gives only its command name and
  // body.
  const auto row = [&registry](const char* command, UiCommand run) {
    add_ui_command(registry, "event", command, std::move(run));
  };
  row("listen", [&events](const ArgumentReader& args, const Call& call) -> Answer {
    const auto event = TRY(args.required_string("event"));
    auto target = TRY(args.optional_string("target"));
    const auto handler = TRY(required_id(args, "handler"));
    const auto id =
        TRY(events.listen({call.window_label, call.document}, event, std::move(target), handler));
    // The listener id is answered as a JSON number, which the page later passes back as "eventId"
    // to unlisten.
    return JsonText{std::to_string(id)};
  });
  row("unlisten", [&events](const ArgumentReader& args, const Call& call) -> Answer {
    const auto event = TRY(args.required_string("event"));
    const auto id = TRY(required_id(args, "eventId"));
    TRY(events.unlisten({call.window_label, call.document}, event, id));
    // Answers null whether or not a listener was removed, since the hub ignores ids it does not
    // match.
    return json_null();
  });
  row("emit", [&events](const ArgumentReader& args, const Call&) -> Answer {
    const auto event = TRY(args.required_string("event"));
    const auto payload = TRY(payload_json(args));
    TRY(events.emit(event, payload));
    return json_null();
  });
  row("emit_to", [&events, &windows](const ArgumentReader& args, const Call&) -> Answer {
    const auto target = TRY(args.required_string("target"));
    const auto event = TRY(args.required_string("event"));
    const auto payload = TRY(payload_json(args));
    // A message for a window that is not there would be lost without a word.
    // The application target is no window, but its listeners are real.
    if (target != kAppEventTarget && !windows.has_window(target))
      return window_not_found(target);
    TRY(events.emit_to(target, event, payload));
    return json_null();
  });
}

}  // namespace tovira::shell
