/*
 * Decides whether a textual peer address belongs to this machine. It parses the text as IPv4, then
 * as IPv6, and turns IPv4-mapped IPv6 addresses back into IPv4. It accepts loopback ranges, and
 * otherwise compares the raw address bytes with every interface address of the same family from
 * getifaddrs.
 */
#include "hub/peer_locality.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>
#include <string>

namespace tovira::hub {
namespace {

struct InterfaceListDeleter {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

// An IPv4 peer reached through a dual-stack socket shows as ::ffff:a.b.c.d.
bool unmapped_v4(const in6_addr& address, in_addr& out) {
  if (!IN6_IS_ADDR_V4MAPPED(&address)) {
    return false;
  }
  // Bytes 12 to 15 of a mapped address hold the IPv4 address in network order.
  std::memcpy(&out, address.s6_addr + 12, sizeof out);
  return true;
}

bool is_own_address(int family, const void* address) {
  ifaddrs* raw = nullptr;
  // Without an interface list, no address counts as the machine's own.
  if (::getifaddrs(&raw) != 0) {
    return false;
  }
  // The list is freed on every return, including a match inside the loop.
  const std::unique_ptr<ifaddrs, InterfaceListDeleter> list(raw);
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != family) {
      continue;
    }
    if (family == AF_INET) {
      const auto* own = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      if (std::memcmp(&own->sin_addr, address, sizeof(in_addr)) == 0) {
        return true;
      }
    } else {
      const auto* own = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
      if (std::memcmp(&own->sin6_addr, address, sizeof(in6_addr)) == 0) {
        return true;
      }
    }
  }
  return false;
}

bool is_this_machine_v4(const in_addr& address) {
  // 127.0.0.0/8 is loopback as a whole (RFC 1122 3.2.1.3).
  if ((ntohl(address.s_addr) >> 24) == 127) {
    return true;
  }
  return is_own_address(AF_INET, &address);
}

}  // namespace

bool is_this_machine(std::string_view peer_ip) {
  const std::string text(peer_ip);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return is_this_machine_v4(v4);
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
    return false;
  }
  if (unmapped_v4(v6, v4)) {
    return is_this_machine_v4(v4);
  }
  return IN6_IS_ADDR_LOOPBACK(&v6) || is_own_address(AF_INET6, &v6);
}

}  // namespace tovira::hub
