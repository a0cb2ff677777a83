#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tovira::hub {

inline constexpr std::size_t kMaxTickets = 100;

enum class DispatchOutcome {
  stored,
  empty_body,     // nothing to store
  not_one_value,  // refused: would break every station's listing
};

// Hub thread. Stores `body` byte for byte when it is exactly one JSON value,
// evicting the oldest ticket once kMaxTickets are held.
DispatchOutcome dispatch_ticket(std::string body);
// Any thread. "[" + the held tickets joined with "," + "]"; nothing is removed.
// The same text is handed out until the tickets change, so answers being
// written share one copy however many clients ask.
std::shared_ptr<const std::string> pending_tickets_listing();
void clear_tickets();
std::size_t ticket_count();

}  // namespace tovira::hub
