/*
 * Loopback TCP peers that stand in for printers in tests. FakePrinter accepts connections on its
 * own thread, optionally sends status bytes and reads slowly, and stores each connection's bytes
 * as one job when the peer closes; jobs() waits for a given count. RefusingPort is bound but never
 * listens, so connections to it are refused. SilentListener listens with its backlog already taken
 * by its own connection. SlowPrinter accepts one connection, reads at a chosen pace until finish()
 * is called or its patience runs out, then reports an Ending. Both threads watch a stop pipe
 * alongside their sockets, and a byte written to it ends them.
 */
#include "commands/fake_printer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

namespace tovira::commands::testing {

namespace {

[[noreturn]] void fail(const std::string& what) {
  // errno is read as the message is built, so this must be called right after the call that
  // failed.
  throw std::runtime_error(what + ": errno " + std::to_string(errno));
}

// Binds a TCP socket to loopback; returns -1 when the address is unavailable.
int bind_loopback(LoopbackFamily family, std::uint16_t port, int receive_buffer = 0) {
  const int domain = family == LoopbackFamily::kIPv4 ? AF_INET : AF_INET6;
  // SOCK_CLOEXEC keeps the socket out of any program this process executes.
  const int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    fail("socket");
  // The buffer is set before listening so that accepted connections inherit the size.
  if (receive_buffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
  }
  int bound = -1;
  if (family == LoopbackFamily::kIPv4) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Port and address go into network byte order; port 0 lets the system choose a free port.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  } else {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  }
  // A bind that fails, e.g. a port in use or no IPv6 loopback, closes the socket and returns -1.
  if (bound != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// With a zero linger time, closing resets the connection.
void set_reset_on_close(int fd) {
  // Linger on with zero seconds.
  const linger abortive{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads back the port the system chose when the socket was bound to port 0.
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
  // Only the talking printer gets the 4096-byte receive buffer.
  listen_fd_ = bind_loopback(family, port, manner == PrinterManner::kTalksBack ? 4096 : 0);
  // On a failed bind no thread is started, so the destructor has nothing to join.
  if (listen_fd_ < 0)
    return;
  if (::listen(listen_fd_, 16) != 0)
    fail("listen");
  port_ = local_port(listen_fd_);
  // The pipe lets the destructor wake the serving thread out of its blocking poll.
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
  // Waits up to 30 s for at least count jobs; nullopt means they did not all arrive in time.
  if (!arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return jobs_.size() >= count; })) {
    return std::nullopt;
  }
  // Copies only the first count jobs, so later arrivals do not change the result.
  return std::vector<Bytes>(jobs_.begin(), jobs_.begin() + static_cast<std::ptrdiff_t>(count));
}

void FakePrinter::serve() {
  for (;;) {
    pollfd entries[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, is retried.
    if (::poll(entries, 2, -1) < 0)
      continue;
    // Stop is checked before accepting, so a pending stop wins over a waiting connection.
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
      // The pause and the 2048-byte reads make this printer read slowly with a small buffer, so a
      // large job backs up at the sender.
      if (talks_back)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      const ssize_t n = ::recv(connection, buffer, talks_back ? 2048 : sizeof(buffer), 0);
      if (n < 0 && errno == EINTR)
        continue;
      // Zero means the peer closed, negative an error; either ends the job.
      if (n <= 0)
        break;
      received.insert(received.end(), buffer, buffer + n);
    }
    ::close(connection);
    {
      std::lock_guard lock(mutex_);
      // A job is stored even when nothing was received, so a connection with no data still counts.
      jobs_.push_back(std::move(received));
    }
    arrived_.notify_all();
  }
}

RefusingPort::RefusingPort() {
  // Bound to a free port but never listening, so the system refuses connections to it.
  fd_ = bind_loopback(LoopbackFamily::kIPv4, 0);
  if (fd_ < 0)
    fail("bind");
  port_ = local_port(fd_);
}

RefusingPort::~RefusingPort() {
  ::close(fd_);
}

SilentListener::SilentListener(Mode) {
  fd_ = bind_loopback(LoopbackFamily::kIPv4, 0);
  if (fd_ < 0)
    fail("bind");
  port_ = local_port(fd_);
  // The backlog of 0 is filled by the connection below.
  if (::listen(fd_, 0) != 0)
    fail("listen");
  // listen(fd, 0) keeps one completed connection; this one takes the place.
  filler_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The connect completes into the backlog without being accepted.
  if (::connect(filler_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    fail("connect filler");
  }
}

SilentListener::~SilentListener() {
  // The filler closes before the listening socket.
  if (filler_fd_ >= 0)
    ::close(filler_fd_);
  ::close(fd_);
}

namespace {

// A byte at a time, slow enough that no job of a few KiB finishes within its
// time limit, yet fast enough that the sender sees progress well within its
// 5 s send time-out.
constexpr auto kSlowReadPause = std::chrono::milliseconds(1);
// Total time a slow read may last, counted from its start, before the printer gives up.
constexpr auto kSlowPrinterPatience = std::chrono::seconds(30);
constexpr int kEndWaitMilliseconds = 10'000;

}  // namespace

SlowPrinter::SlowPrinter(Pace pace) : pace_(pace) {
  // The system rounds the receive buffer up to its smallest size.
  listen_fd_ = bind_loopback(LoopbackFamily::kIPv4, 0, 1);
  if (listen_fd_ < 0)
    fail("bind");
  // A backlog of 1: only one connection is ever accepted.
  if (::listen(listen_fd_, 1) != 0)
    fail("listen");
  port_ = local_port(listen_fd_);
  if (::pipe(stop_pipe_) != 0)
    fail("pipe");
  thread_ = std::thread([this] { serve(); });
}

SlowPrinter::~SlowPrinter() {
  finish();
  for (const int fd : {listen_fd_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0)
      ::close(fd);
  }
}

// Joins the thread at most once; later calls, including the destructor's, return the Ending
// already saved.
std::optional<SlowPrinter::Ending> SlowPrinter::finish() {
  if (thread_.joinable()) {
    const char stop = 0;
    (void)!::write(stop_pipe_[1], &stop, 1);
    thread_.join();
  }
  return ending_;
}

void SlowPrinter::serve() {
  pollfd entries[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  // A stop or a poll failure before any connection returns with no Ending saved.
  if (::poll(entries, 2, -1) <= 0 || entries[1].revents != 0)
    return;
  const Descriptor connection(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
  if (connection.get() < 0)
    return;
  std::size_t received = 0;
  // Finish means the sender has answered, so the end of the connection is measured below; an early
  // end has already saved its Ending; giving up ends with a reset.
  switch (read_slowly(connection.get(), received)) {
    case SlowRead::kFinishCalled:
      break;
    case SlowRead::kConnectionEnded:
      return;
    case SlowRead::kGaveUp:
      // After the close, the sender sees a reset instead of an orderly end.
      set_reset_on_close(connection.get());
      return;
  }
  // The sender has answered: wait for its end of the connection (a reset, or
  // an orderly end that comes only after everything it holds) and note how
  // much had arrived by then.
  pollfd end{connection.get(), POLLRDHUP, 0};
  (void)::poll(&end, 1, kEndWaitMilliseconds);
  int waiting = 0;
  ::ioctl(connection.get(), FIONREAD, &waiting);
  Ending ending;
  // Counts what had been sent by the time the connection ended, e.g. 3000 read plus 1500 queued
  // gives 4500.
  ending.held_at_end = received + static_cast<std::size_t>(waiting);
  std::uint8_t buffer[65536];
  // Drains the rest; 0 marks an orderly end and leaves error 0, a failure keeps its errno.
  for (;;) {
    const ssize_t n = ::recv(connection.get(), buffer, sizeof(buffer), 0);
    if (n > 0) {
      received += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    ending.error = n < 0 ? errno : 0;
    break;
  }
  ending.received = received;
  ending_ = ending;
}

SlowPrinter::SlowRead SlowPrinter::read_slowly(int connection, std::size_t& received) {
  // The deadline is fixed once, so the patience limits the whole read rather than each pause.
  const auto give_up_at = std::chrono::steady_clock::now() + kSlowPrinterPatience;
  // In kStopsReading mode the connection slot is -1, which poll ignores, so only the stop pipe or
  // the deadline ends the wait.
  const bool reads = pace_ != Pace::kStopsReading;
  // Reads 1024 bytes at a time in kOneKiBAtATime mode, otherwise one byte.
  const std::size_t chunk = pace_ == Pace::kOneKiBAtATime ? 1024 : 1;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(give_up_at - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return SlowRead::kGaveUp;
    pollfd entries[2] = {{stop_pipe_[0], POLLIN, 0}, {reads ? connection : -1, POLLIN, 0}};
    // A timeout or failed poll loops back, where the deadline is checked again.
    if (::poll(entries, 2, static_cast<int>(left.count())) <= 0)
      continue;
    // Stop is checked before data, so finish() is seen even while bytes are waiting.
    if (entries[0].revents != 0)
      return SlowRead::kFinishCalled;
    std::uint8_t buffer[1024];
    const ssize_t n = ::recv(connection, buffer, chunk, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // When the sender ends the connection during the slow read, the count read so far is
      // recorded as both what was held and what was received.
      ending_ = Ending{received, received, n < 0 ? errno : 0};
      return SlowRead::kConnectionEnded;
    }
    received += static_cast<std::size_t>(n);
    // A 1 ms pause after each read sets the slow pace.
    std::this_thread::sleep_for(kSlowReadPause);
  }
}

}  // namespace tovira::commands::testing
