#pragma once

#include <string_view>

namespace tovira::calls {
class CommandRegistry;
}

namespace tovira::shell {

class EventHub;

// The target of application events ("theme-changed", "quit-requested"): no
// window label can hold "#", so only listeners made by register_listener
// receive them.
inline constexpr std::string_view kAppEventTarget = "#app";
// The Debian package the program is installed from.
inline constexpr std::string_view kPackageName = "tovira-kds";

// The "app" group: what the program is, and its listeners of application
// events. `events` must outlive every call routed to the rows.
void register_app_commands(calls::CommandRegistry& registry, EventHub& events);

}  // namespace tovira::shell
