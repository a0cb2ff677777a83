#pragma once

namespace tovira::e2e {

// Moves this process (and so every program it starts) into a network
// namespace of its own with only a loopback interface, up. The program's
// fixed ports (3000 for the application origin, 4040 for the hub) are then
// ours alone, whatever else runs on the machine. Needs CAP_SYS_ADMIN; returns
// false, changing nothing, without it.
bool enter_own_network();

// Whether enter_own_network succeeded in this process.
bool in_own_network();

}  // namespace tovira::e2e
