#include "hub/ticket_relay.hpp"

#include "hub/hub_state.hpp"
#include "hub/json_body.hpp"

namespace tovira::hub {

DispatchOutcome dispatch_ticket(std::string body) {
  if (body.empty()) {
    return DispatchOutcome::empty_body;
  }
  // The listing is the held texts joined verbatim, so one text that is not a
  // single JSON value would corrupt it.
  if (!is_one_json_value(body)) {
    return DispatchOutcome::not_one_value;
  }
  // A listing no longer current may be the last reference to a large text:
  // it is released after the lock.
  std::shared_ptr<const std::string> stale;
  std::lock_guard lock(HUB_TICKETS->mutex);
  auto& entries = HUB_TICKETS->entries;
  // Append first: if that throws, the list is unchanged.
  entries.push_back(std::move(body));
  if (entries.size() > kMaxTickets) {
    entries.pop_front();
  }
  stale.swap(HUB_TICKETS->listing);
  return DispatchOutcome::stored;
}

namespace {

std::string joined_listing(const std::deque<std::string>& entries) {
  std::size_t length = 2;
  for (const auto& entry : entries) {
    length += entry.size() + 1;
  }
  std::string body;
  body.reserve(length);
  body += '[';
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) {
      body += ',';
    }
    body += entry;
    first = false;
  }
  body += ']';
  return body;
}

}  // namespace

std::shared_ptr<const std::string> pending_tickets_listing() {
  std::lock_guard lock(HUB_TICKETS->mutex);
  auto& listing = HUB_TICKETS->listing;
  if (!listing) {
    listing = std::make_shared<const std::string>(joined_listing(HUB_TICKETS->entries));
  }
  return listing;
}

void clear_tickets() {
  std::deque<std::string> dropped;
  std::shared_ptr<const std::string> dropped_listing;
  {
    std::lock_guard lock(HUB_TICKETS->mutex);
    dropped.swap(HUB_TICKETS->entries);
    dropped_listing.swap(HUB_TICKETS->listing);
  }
}

std::size_t ticket_count() {
  std::lock_guard lock(HUB_TICKETS->mutex);
  return HUB_TICKETS->entries.size();
}

}  // namespace tovira::hub
