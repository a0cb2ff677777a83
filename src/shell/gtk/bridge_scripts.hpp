#pragma once

#include <string>

namespace tovira::shell::gtk {

// The script world that alone can reach the native message handler. Page
// script runs in the main world and can neither run code in this one nor
// change its objects.
inline constexpr const char* kBridgeWorld = "tovira-world";
inline constexpr const char* kBridgeHandler = "tovira";

// Runs in the bridge world of every frame at document start. Forwards the calls
// of each turn as one message with the document's own origin.
std::string bridge_world_script();

// Runs in the page's world of every frame at document start, before any page
// script. Defines window.__TOVIRA_IPC__.invoke(command, args).
extern const char* const kPageWorldScript;

}  // namespace tovira::shell::gtk
