/*
 * Checks how the hub bounds its open connections by the process's descriptor limit. connection_cap
 * takes the configured count and the soft limit, and soft_descriptor_limit reads that limit from
 * getrlimit.
 */
#include "hub/server_limits.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <limits>

namespace tovira::hub::testing {
namespace {

TEST(ServerLimitsTest, ConnectionsGetAtMostHalfTheDescriptors) {
  struct Case {
    std::size_t configured;
    std::uint64_t soft_limit;
    std::size_t cap;
  };
  // The cap is the smaller of the configured count and half the soft limit, rounded down: 1024 and
  // 1025 both give 512, 2000 gives 1000, and a limit of 1 gives 0.
  const Case cases[] = {
      {1000, 1024, 512},
      {1000, 1025, 512},
      {1000, 2000, 1000},
      {1000, 4096, 1000},
      {1000, std::numeric_limits<std::uint64_t>::max(), 1000},
      {4, 1024, 4},
      {1000, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connection_cap(c.configured, c.soft_limit), c.cap)
        << c.configured << " configured, soft limit " << c.soft_limit;
  }
}

TEST(ServerLimitsTest, SoftDescriptorLimitIsTheProcesss) {
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  // An unlimited soft limit is expected to be reported as the largest uint64 value.
  const std::uint64_t expected =
      files.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max() : files.rlim_cur;
  EXPECT_EQ(soft_descriptor_limit(), expected);
}

}  // namespace
}  // namespace tovira::hub::testing
