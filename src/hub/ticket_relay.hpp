#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace tovira::hub {

inline constexpr std::size_t kMaxTickets = 100;

enum class DispatchOutcome {
  stored,
  empty_body,     // nothing to store
  not_one_value,  // refused: would break every station's listing
};

// The tickets the hub holds for the stations, oldest first. Any thread; the
// mutex is never held across I/O, and every change either completes or
// leaves the list as it was.
class TicketRelay {
 public:
  // Stores `body` byte for byte when it is exactly one JSON value, evicting
  // the oldest ticket once kMaxTickets are held.
  DispatchOutcome dispatch(std::string body);
  // "[" + the held tickets joined with "," + "]"; nothing is removed. The
  // same text is handed out until the tickets change, so answers being
  // written share one copy however many clients ask.
  std::shared_ptr<const std::string> pending_listing();
  void clear();
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> entries_;
  // The joined text of `entries_`, built on the first read after a change;
  // empty when it must be rebuilt.
  std::shared_ptr<const std::string> listing_;
};

}  // namespace tovira::hub
