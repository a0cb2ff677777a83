#include "commands/printer_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif

#include <algorithm>
#include <cerrno>
#include <utility>

#include "commands/system_error_text.hpp"

namespace tovira::commands {

namespace {

using Clock = std::chrono::steady_clock;

Error system_error(int error_number) {
  return Error{system_error_text(error_number)};
}

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on the socket instead.
#endif

// Waits until a non-blocking connect has finished or `deadline` has passed.
// Returns 0 on success, else the errno value (ETIMEDOUT for the deadline).
int wait_for_connect(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return ETIMEDOUT;
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (ready == 0)
      continue;  // re-check the clock: poll may wake a little early
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
      return errno;
    return error;
  }
}

// How long one send may block; zero means for ever.
Status apply_send_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<decltype(value.tv_sec)>(timeout.count() / 1000);
  value.tv_usec = static_cast<decltype(value.tv_usec)>((timeout.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value)) != 0)
    return system_error(errno);
  return ok_status();
}

// Bytes sent but not yet acknowledged by the peer, or -1 when unknown.
int unacknowledged_bytes(int fd) {
  int queued = -1;
#if defined(SIOCOUTQ)
  if (::ioctl(fd, SIOCOUTQ, &queued) != 0)
    return -1;
#elif defined(SO_NWRITE)
  socklen_t length = sizeof(queued);
  if (::getsockopt(fd, SOL_SOCKET, SO_NWRITE, &queued, &length) != 0)
    return -1;
#endif
  return queued;
}

}  // namespace

Result<PrinterSocket> PrinterSocket::connect(const SocketAddress& address,
                                             std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return system_error(errno);
  PrinterSocket socket(fd);
#ifdef SO_NOSIGPIPE
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif

  int error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
    error = errno;
    // EINTR leaves the connect going on in the background, like EINPROGRESS.
    if (error == EINPROGRESS || error == EINTR)
      error = wait_for_connect(fd, deadline);
  }
  if (error == ETIMEDOUT)
    return Error{"connection timed out"};
  if (error != 0)
    return system_error(error);

  // Back to blocking mode, so that SO_SNDTIMEO bounds each send.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return system_error(errno);
  return socket;
}

void PrinterSocket::abort_connection() {
  if (!fd_)
    return;
  // Lingering for no time makes close send a reset and drop the unsent data.
  const linger abortive{1, 0};
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
  fd_.reset();
}

Status PrinterSocket::set_send_timeout(std::chrono::milliseconds timeout) {
  if (auto set = apply_send_timeout(fd_.get(), timeout); !set)
    return set;
  send_timeout_ = timeout;
  return ok_status();
}

Status PrinterSocket::send_all(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return Error{"send timed out"};
    // Close to the deadline a send may block only until it.
    if (send_timeout_.count() == 0 || left < send_timeout_) {
      if (auto set = apply_send_timeout(fd_.get(), left); !set)
        return set;
    }
    const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), kSendFlags);
    if (sent < 0) {
      if (errno == EINTR)
        continue;
      // SO_SNDTIMEO ran out with nothing sent; the system would only say
      // "Resource temporarily unavailable", which hides what happened.
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        return Error{"send timed out"};
      return system_error(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return ok_status();
}

Status PrinterSocket::finish_sending(std::chrono::milliseconds timeout,
                                     Clock::time_point deadline) {
  auto quiet_until = Clock::now() + timeout;
  int left_before = -1;
  bool peer_open = true;
  // Acknowledgements give no readiness event: check often at first (a LAN
  // printer answers within a millisecond or two), then back off.
  auto pause = std::chrono::milliseconds(1);
  std::uint8_t discard[4096];
  for (;;) {
    const int left = unacknowledged_bytes(fd_.get());
    if (left <= 0)
      break;  // all taken, or no way to tell: close as before
    if (left_before >= 0 && left < left_before)
      quiet_until = Clock::now() + timeout;  // progress restarts the time-out
    left_before = left;
    const auto now = Clock::now();
    const auto until = std::min(quiet_until, deadline);
    if (now >= until)
      return Error{"send timed out"};
    const auto wait = std::min<Clock::duration>(pause, until - now);
    pollfd entry{fd_.get(), static_cast<short>(peer_open ? POLLIN : 0), 0};
    const int ready = ::poll(
        &entry, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (ready < 0 && errno != EINTR)
      return system_error(errno);
    if (ready > 0 && (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = ::recv(fd_.get(), discard, sizeof(discard), MSG_DONTWAIT);
      if (n == 0) {
        peer_open = false;
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return system_error(errno);
      }
    }
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  // Whatever arrived last is read too, so that the close does not reset; a
  // printer that never stops talking cannot hold the call here.
  for (int reads = 0; reads < 16; ++reads) {
    if (::recv(fd_.get(), discard, sizeof(discard), MSG_DONTWAIT) <= 0)
      break;
  }
  return ok_status();
}

}  // namespace tovira::commands
