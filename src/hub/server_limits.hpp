#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tovira::hub {

// Limits that keep the hub responsive on a LAN where any device can connect.
struct ServerLimits {
  // Whole-request deadline, from the start of the wait for a request (idle
  // keep-alive time included) until its body is read. Cuts off silent and
  // byte-by-byte clients. An answer being written must make progress at
  // least this often: slow readers get it all, stalled ones are cut off.
  std::chrono::milliseconds request_timeout{10'000};
  // How often the serving loop cuts off late connections: how far past its
  // deadline a connection, or after a stop an unfinished answer, may run.
  std::chrono::milliseconds poll_interval{250};
  // At most this many connections are open at once (fewer when descriptors
  // are scarce, see connection_cap): at the cap an idle one makes way for a
  // newcomer, or the newcomer is closed as soon as it is accepted.
  std::size_t max_connections = 1000;
};

// The connections a hub may hold: `configured`, but never more than half of
// the process's descriptors, the rest being left to the rest of the program.
std::size_t connection_cap(std::size_t configured, std::uint64_t soft_descriptor_limit);
// The process's current (soft) descriptor limit; the largest value when
// there is none.
std::uint64_t soft_descriptor_limit();

inline constexpr std::size_t kMaxRequestBody = 1024 * 1024;
inline constexpr std::size_t kMaxRequestHeader = 16 * 1024;

}  // namespace tovira::hub
