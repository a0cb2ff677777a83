/*
 * Caps the hub's connection count at half the process's open-descriptor limit, which it reads
 * through getrlimit.
 */
#include "hub/server_limits.hpp"

#include <sys/resource.h>

#include <limits>

namespace tovira::hub {

std::size_t connection_cap(std::size_t configured, std::uint64_t soft_descriptor_limit) {
  const std::uint64_t half = soft_descriptor_limit / 2;
  // For example, a soft limit of 1024 gives 512, so a configured 1000 becomes 512.
  return half < configured ? static_cast<std::size_t>(half) : configured;
}

std::uint64_t soft_descriptor_limit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return files.rlim_cur;
}

}  // namespace tovira::hub
