#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace tovira::hub {

// Constructed in place and never destroyed, so the detached hub thread can
// still use a value while the process runs its exit handlers.
template <class T>
class Immortal {
 public:
  Immortal() { ::new (static_cast<void*>(storage_)) T(); }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  T* operator->() { return &**this; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

struct PortRecord {
  std::mutex mutex;
  std::uint16_t value = 4040;
};

// Oldest first, at most kMaxTickets entries. `listing` is the joined text of
// `entries`, built on the first read after a change and shared read-only by
// every answer that carries it; empty when it must be rebuilt.
struct TicketList {
  std::mutex mutex;
  std::deque<std::string> entries;
  std::shared_ptr<const std::string> listing;
};

struct AuthPayload {
  std::mutex mutex;
  std::optional<std::string> text;
};

// The hub's four process-wide values. Each mutex guards one value; no code
// holds two of them at once, nor one across network or file I/O. Every
// critical section either completes or leaves its value unchanged.
extern std::atomic<bool> HUB_RUNNING;
extern Immortal<PortRecord> HUB_PORT;
extern Immortal<TicketList> HUB_TICKETS;
extern Immortal<AuthPayload> AUTH_SESSION_PAYLOAD;

}  // namespace tovira::hub
