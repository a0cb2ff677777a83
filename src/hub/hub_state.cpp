/*
 * Storage for the hub's process-wide values; the Immortal ones are never destroyed.
 */
#include "hub/hub_state.hpp"

namespace tovira::hub {

std::atomic<bool> HUB_RUNNING{false};
Immortal<PortRecord> HUB_PORT;
Immortal<TicketList> HUB_TICKETS;
Immortal<AuthPayload> AUTH_SESSION_PAYLOAD;

}  // namespace tovira::hub
