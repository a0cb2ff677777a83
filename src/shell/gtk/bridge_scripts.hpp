#pragma once

namespace tovira::shell::gtk {

// The script world that alone can reach the native message handler. Page
// script runs in the main world and cannot run code in, or change the objects
// of, this one.
inline constexpr const char* kBridgeWorld = "tovira-world";
inline constexpr const char* kBridgeHandler = "tovira";

// Runs in the bridge world of every frame at document start. Hands the page a
// message port and forwards each call with the frame's own address and
// whether it is the top frame, which page script cannot alter for this world.
extern const char* const kIsolatedWorldScript;

// Runs in the page's world of every frame at document start, before any page
// script. Defines window.__TOVIRA_IPC__.invoke(command, args) on that port.
extern const char* const kPageWorldScript;

}  // namespace tovira::shell::gtk
