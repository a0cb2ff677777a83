#pragma once

namespace tovira::calls {
class CommandRegistry;
}

namespace tovira::shell {

class EventHub;

// The "event" group: listen, unlisten, emit and emit_to, on the UI thread.
// `events` must outlive every call routed to the rows.
void register_event_commands(calls::CommandRegistry& registry, EventHub& events);

}  // namespace tovira::shell
