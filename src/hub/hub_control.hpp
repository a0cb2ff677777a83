#pragma once

#include <cstdint>
#include <optional>

#include "hub/hub_lifecycle.hpp"
#include "hub/server_limits.hpp"

namespace tovira::hub {

// start_embedded_hub with limits other than the defaults (tests, benchmarks).
Result<HubInfo> start_embedded_hub_with(std::optional<std::uint16_t> port,
                                        const ServerLimits& limits);

// Blocks until no serving loop runs: after a stop, until the listener and
// every connection are closed.
void wait_until_serving_loop_ends();

}  // namespace tovira::hub
