#include "commands/fake_printer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

namespace tovira::commands::testing {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": errno " + std::to_string(errno));
}

// Binds a TCP socket to loopback; returns -1 when the address is unavailable.
int bind_loopback(LoopbackFamily family, std::uint16_t port, int receive_buffer = 0) {
  const int domain = family == LoopbackFamily::kIPv4 ? AF_INET : AF_INET6;
  const int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    fail("socket");
  if (receive_buffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
  }
  int bound = -1;
  if (family == LoopbackFamily::kIPv4) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  } else {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  }
  if (bound != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t local_port(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("getsockname");
  if (address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
}

}  // namespace

FakePrinter::FakePrinter(LoopbackFamily family, std::uint16_t port, PrinterManner manner)
    : manner_(manner) {
  listen_fd_ = bind_loopback(family, port, manner == PrinterManner::kTalksBack ? 4096 : 0);
  if (listen_fd_ < 0)
    return;
  if (::listen(listen_fd_, 16) != 0)
    fail("listen");
  port_ = local_port(listen_fd_);
  if (::pipe(stop_pipe_) != 0)
    fail("pipe");
  thread_ = std::thread([this] { serve(); });
}

FakePrinter::~FakePrinter() {
  if (thread_.joinable()) {
    const char stop = 0;
    (void)!::write(stop_pipe_[1], &stop, 1);
    thread_.join();
  }
  for (const int fd : {listen_fd_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0)
      ::close(fd);
  }
}

std::optional<std::vector<Bytes>> FakePrinter::jobs(std::size_t count) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return jobs_.size() >= count; })) {
    return std::nullopt;
  }
  return std::vector<Bytes>(jobs_.begin(), jobs_.begin() + static_cast<std::ptrdiff_t>(count));
}

void FakePrinter::serve() {
  for (;;) {
    pollfd entries[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0)
      continue;
    if (entries[1].revents != 0)
      return;
    const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
      continue;
    const bool talks_back = manner_ == PrinterManner::kTalksBack;
    if (talks_back) {
      // A real-time status answer (DLE EOT style): paper present, drawer shut.
      const std::uint8_t status[] = {0x16, 0x12, 0x12, 0x12};
      (void)!::send(connection, status, sizeof(status), MSG_NOSIGNAL);
    }
    Bytes received;
    std::uint8_t buffer[65536];
    for (;;) {
      if (talks_back)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      const ssize_t n = ::recv(connection, buffer, talks_back ? 2048 : sizeof(buffer), 0);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      received.insert(received.end(), buffer, buffer + n);
    }
    ::close(connection);
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(received));
    }
    arrived_.notify_all();
  }
}

RefusingPort::RefusingPort() {
  fd_ = bind_loopback(LoopbackFamily::kIPv4, 0);
  if (fd_ < 0)
    fail("bind");
  port_ = local_port(fd_);
}

RefusingPort::~RefusingPort() {
  ::close(fd_);
}

SilentListener::SilentListener(Mode mode) {
  // A small receive buffer, set before listen so that accepted-to-be
  // connections inherit it, makes the sender stall after little data.
  fd_ = bind_loopback(LoopbackFamily::kIPv4, 0, mode == Mode::kNeverReads ? 4096 : 0);
  if (fd_ < 0)
    fail("bind");
  port_ = local_port(fd_);
  if (::listen(fd_, mode == Mode::kFullQueue ? 0 : 16) != 0)
    fail("listen");
  if (mode == Mode::kFullQueue) {
    // listen(fd, 0) keeps one completed connection; this one takes the place.
    filler_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(filler_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      fail("connect filler");
    }
  }
}

SilentListener::~SilentListener() {
  if (filler_fd_ >= 0)
    ::close(filler_fd_);
  ::close(fd_);
}

}  // namespace tovira::commands::testing
