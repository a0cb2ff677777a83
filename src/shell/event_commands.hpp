#pragma once

namespace tovira::calls {
class CommandRegistry;
}

namespace tovira::shell {

class EventHub;
class WindowHost;

// The "event" group: listen, unlisten, emit and emit_to, on the UI thread.
// emit_to refuses a target with no window, except the application target.
// `events` and `windows` must outlive every call routed to the rows.
void register_event_commands(calls::CommandRegistry& registry, EventHub& events,
                             WindowHost& windows);

}  // namespace tovira::shell
