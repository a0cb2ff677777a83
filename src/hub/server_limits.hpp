#pragma once

#include <chrono>
#include <cstddef>

namespace tovira::hub {

// Limits that keep the hub responsive on a LAN where any device can connect.
struct ServerLimits {
  // Whole-request deadline, from the start of the wait for a request (idle
  // keep-alive time included) until its body is read; the same bound holds
  // for writing an answer. Cuts off silent and byte-by-byte clients.
  std::chrono::milliseconds request_timeout{10'000};
  // How often the serving loop reads the running flag and cuts off late
  // connections; bounds how long a stop takes to close the listener.
  std::chrono::milliseconds poll_interval{250};
  // Connections beyond this are closed as soon as they are accepted.
  std::size_t max_connections = 1000;
};

inline constexpr std::size_t kMaxRequestBody = 1024 * 1024;
inline constexpr std::size_t kMaxRequestHeader = 16 * 1024;

}  // namespace tovira::hub
