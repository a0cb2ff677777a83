#include "hub/ticket_relay.hpp"

#include "hub/json_body.hpp"
#include "support/json_writer.hpp"

namespace tovira::hub {
namespace {

std::string joined_listing(const std::deque<std::string>& entries) {
  std::size_t length = 2;
  for (const auto& entry : entries) {
    length += entry.size() + 1;
  }
  JsonWriter body;
  body.reserve(length);
  body.begin_array();
  // Each ticket was checked to be one JSON value when it came in.
  for (const auto& entry : entries) {
    body.raw(entry);
  }
  body.end_array();
  return body.take();
}

}  // namespace

DispatchOutcome TicketRelay::dispatch(std::string body) {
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
  std::lock_guard lock(mutex_);
  // Append first: if that throws, the list is unchanged.
  entries_.push_back(std::move(body));
  if (entries_.size() > kMaxTickets) {
    entries_.pop_front();
  }
  stale.swap(listing_);
  return DispatchOutcome::stored;
}

std::shared_ptr<const std::string> TicketRelay::pending_listing() {
  std::lock_guard lock(mutex_);
  if (!listing_) {
    listing_ = std::make_shared<const std::string>(joined_listing(entries_));
  }
  return listing_;
}

void TicketRelay::clear() {
  // Freed after the lock: the texts may be large.
  std::deque<std::string> dropped;
  std::shared_ptr<const std::string> dropped_listing;
  std::lock_guard lock(mutex_);
  dropped.swap(entries_);
  dropped_listing.swap(listing_);
}

std::size_t TicketRelay::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tovira::hub
