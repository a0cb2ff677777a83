/*
 * Moves the process into a new network namespace with unshare and raises its loopback with flag
 * ioctls on a datagram socket; a file-wide flag keeps the outcome for in_own_network.
 */
#include "e2e/support/own_network.hpp"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tovira::e2e {
namespace {

bool own_network = false;

bool bring_loopback_up() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // Reading the flags first keeps the others when UP and RUNNING are added.
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

}  // namespace

bool enter_own_network() {
  if (::unshare(CLONE_NEWNET) != 0)
    return false;
  own_network = bring_loopback_up();
  return own_network;
}

bool in_own_network() {
  return own_network;
}

}  // namespace tovira::e2e
