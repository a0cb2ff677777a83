#include "hub/lan_address.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace tovira::hub {
namespace {

TEST(LanAddressTest, IsADottedIpv4Address) {
  const std::string address = find_lan_address();
  in_addr parsed{};
  EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
}

TEST(LanAddressTest, FallsBackToLoopbackWithoutARoute) {
  // A fresh network namespace has no interface up and no route at all. The
  // namespace belongs to this one thread only.
  std::string address;
  int unshare_error = 0;
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      unshare_error = errno;
      return;
    }
    address = find_lan_address();
  }).join();
  if (unshare_error != 0) {
    GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(unshare_error);
  }
  EXPECT_EQ(address, "127.0.0.1");
}

}  // namespace
}  // namespace tovira::hub
