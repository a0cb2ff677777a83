// A loopback raw-port printer: prints each received job as a hex dump.
// Usage: receipt-printer [port] [loopback address]   (defaults: 9100 127.0.0.1)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints the failing step with errno's message and returns 1 as main's exit status.
int fail(const char* what) {
  std::fprintf(stderr, "receipt-printer: %s: %s\n", what, std::strerror(errno));
  return 1;
}

void dump(const std::vector<std::uint8_t>& job) {
  // Each row is an 8-digit hex offset, 16 bytes, then their printable ASCII (0x20–0x7E, others
  // shown as '.'); a 20-byte job gives two rows, the second padded with 12 blank columns so its
  // text lines up.
  for (std::size_t row = 0; row < job.size(); row += 16) {
    std::printf("  %08zx ", row);
    std::string text;
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < job.size()) {
        std::printf(" %02X", job[i]);
        text += (job[i] >= 0x20 && job[i] < 0x7F) ? static_cast<char>(job[i]) : '.';
      } else {
        std::printf("   ");
      }
    }
    std::printf("  |%s|\n", text.c_str());
  }
  // ESC p m t1 t2: the drawer-kick pulse.
  for (std::size_t i = 0; i + 4 < job.size(); ++i) {
    if (job[i] == 0x1B && job[i + 1] == 0x70) {
      std::printf("  drawer kick at %zu: connector pin %d, on %d ms, off %d ms\n", i,
                  (job[i + 2] & 1) ? 5 : 2, job[i + 3] * 2, job[i + 4] * 2);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // atoi yields 0 for non-numeric text, which the range check below rejects.
  const int port = argc > 1 ? std::atoi(argv[1]) : 9100;
  const std::string host = argc > 2 ? argv[2] : "127.0.0.1";
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "usage: receipt-printer [port] [loopback address]\n");
    return 2;
  }

  sockaddr_storage address{};
  socklen_t length = 0;
  auto& in4 = reinterpret_cast<sockaddr_in&>(address);
  auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
  if (inet_pton(AF_INET, host.c_str(), &in4.sin_addr) == 1) {
    if ((ntohl(in4.sin_addr.s_addr) >> 24) != 127) {
      std::fprintf(stderr, "receipt-printer: %s is not a loopback address\n", host.c_str());
      return 2;
    }
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<std::uint16_t>(port));
    // length records which sockaddr variant bind must read from the shared storage.
    length = sizeof(in4);
  } else if (inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) == 1 &&
             IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr)) {
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(in6);
  } else {
    std::fprintf(stderr, "receipt-printer: %s is not a loopback address\n", host.c_str());
    return 2;
  }

  const int listener = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0)
    return fail("socket");
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0)
    return fail("bind");
  if (::listen(listener, 8) != 0)
    return fail("listen");
  std::printf("listening on %s port %d\n", host.c_str(), port);
  std::fflush(stdout);

  // Each accepted connection is one job, numbered from 1; the loop only ends when accept fails.
  for (unsigned job_number = 1;; ++job_number) {
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) {
      if (errno == EINTR)
        continue;
      return fail("accept");
    }
    std::vector<std::uint8_t> job;
    std::uint8_t buffer[65536];
    for (;;) {
      // Reads until the peer closes (0) or an error other than EINTR occurs; whatever arrived so
      // far is still printed.
      const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      job.insert(job.end(), buffer, buffer + n);
    }
    ::close(connection);
    std::printf("job %u: %zu bytes\n", job_number, job.size());
    dump(job);
    // Flushes so that output appears at once, even when stdout is a pipe.
    std::fflush(stdout);
  }
}
