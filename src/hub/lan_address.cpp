/*
 * Finds the local IPv4 address by routing a throwaway UDP socket towards a public address and
 * reading back the address the system gave it. Each failing step yields the loopback fallback.
 */
#include "hub/lan_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/unique_fd.hpp"

namespace tovira::hub {
namespace {

sockaddr_in ipv4(const char* address, std::uint16_t port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &result.sin_addr);
  return result;
}

}  // namespace

std::string find_lan_address() {
  const std::string fallback = "127.0.0.1";
  // UniqueFd closes the probe socket on every return.
  const UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe) {
    return fallback;
  }
  const sockaddr_in any = ipv4("0.0.0.0", 0);
  const sockaddr_in internet = ipv4("8.8.8.8", 80);
  sockaddr_in local{};
  socklen_t local_size = sizeof local;
  if (::bind(probe.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&internet), sizeof internet) != 0 ||
      ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&local), &local_size) != 0) {
    return fallback;
  }
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) == nullptr) {
    return fallback;
  }
  return text;
}

}  // namespace tovira::hub
