// Memory held by the hub while clients ask for a full ticket listing and
// never read it: prints the resident size before and after, and the growth
// per client. Every connection is on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hub/hub.hpp"

namespace {

constexpr int kClients = 20;
constexpr std::size_t kTicketSize = 1024 * 1024 - 16;

double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) {
      return std::stod(line.substr(6)) / 1024.0;
    }
  }
  return 0;
}

int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 16 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  tovira::hub::Hub hub;
  const auto started = hub.start(0);
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  const std::uint16_t port = started.value().port;
  const std::string ticket = "\"" + std::string(kTicketSize, 't') + "\"";
  for (std::size_t i = 0; i < tovira::hub::kMaxTickets; ++i) {
    hub.tickets().dispatch(ticket);
  }
  // The listing itself is built once, on the first request; only what each
  // client adds is of interest here.
  const auto listing = hub.tickets().pending_listing();
  const double before = resident_mib();

  const std::string ask = "GET /api/tickets/pending HTTP/1.1\r\nHost: bench\r\n\r\n";
  std::vector<int> clients;
  for (int i = 0; i < kClients; ++i) {
    const int fd = connect_loopback(port);
    if (fd < 0 || ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) < 0) {
      std::fprintf(stderr, "client %d could not ask\n", i);
      return 1;
    }
    clients.push_back(fd);
  }
  // Long enough for every answer to be under way, well within the deadline.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double after = resident_mib();

  std::printf("listing of %zu tickets of 1 MiB (%.1f MiB), %d clients that never read\n",
              tovira::hub::kMaxTickets, static_cast<double>(listing->size()) / (1024 * 1024),
              kClients);
  std::printf("resident before: %.1f MiB, after: %.1f MiB, growth per client: %.2f MiB\n", before,
              after, (after - before) / kClients);
  for (const int fd : clients) {
    ::close(fd);
  }
  return 0;
}
