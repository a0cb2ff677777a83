/*
 * Checks is_this_machine against fixed peer strings and against the IPv4 addresses this host
 * actually holds, each also in its IPv4-mapped IPv6 form. own_addresses reads them from
 * getifaddrs, so the positive test adapts to whatever interfaces the test machine has. If
 * getifaddrs fails, the list is empty and only the fixed loopback cases run.
 */
#include "hub/peer_locality.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <string>
#include <vector>

namespace tovira::hub {
namespace {

// This machine's own IPv4 addresses outside loopback, as the system lists them.
std::vector<std::string> own_addresses() {
  std::vector<std::string> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return found;
  }
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // Interfaces without an address and non-IPv4 entries are skipped, so the cast below only ever
    // sees a sockaddr_in.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) {
      found.emplace_back(text);
    }
  }
  ::freeifaddrs(list);
  return found;
}

TEST(PeerLocalityTest, LoopbackAndOwnAddressesAreThisMachine) {
  for (const std::string peer : {"127.0.0.1", "127.5.6.7", "::1", "::ffff:127.0.0.1"}) {
    SCOPED_TRACE(peer);
    EXPECT_TRUE(is_this_machine(peer));
  }
  for (const auto& own : own_addresses()) {
    SCOPED_TRACE(own);
    EXPECT_TRUE(is_this_machine(own));
    EXPECT_TRUE(is_this_machine("::ffff:" + own));
  }
}

TEST(PeerLocalityTest, OtherAddressesAndGarbageAreNot) {
  for (const std::string peer :
       {"192.0.2.7", "::ffff:192.0.2.7", "2001:db8::7", "128.0.0.1", "", "localhost", "127.1"}) {
    SCOPED_TRACE(peer);
    EXPECT_FALSE(is_this_machine(peer));
  }
}

}  // namespace
}  // namespace tovira::hub
