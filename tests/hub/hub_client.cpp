/*
 * Implements the raw-socket test client. LoopbackConnection wraps one blocking TCP socket to
 * 127.0.0.1. Bytes received but not yet consumed stay in pending_, and read_reply, closed_by_peer
 * and read_until_closed all take from it first, so a byte one call reads ahead is still there for
 * the next call. request() sends one request on a fresh connection and reads its single answer
 * into an HttpReply.
 */
#include "hub/hub_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

namespace tovira::hub::testing {
namespace {

// Compares ASCII case-insensitively. The four-iterator std::equal returns false when the lengths
// differ. The cast to unsigned char keeps tolower defined for bytes above 127.
bool iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// Headers keep arrival order, so a repeated name yields its first value.
std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequal(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::vector<std::string> HttpReply::header_names() const {
  std::vector<std::string> names;
  for (const auto& entry : headers) {
    names.push_back(entry.first);
  }
  return names;
}

LoopbackConnection::LoopbackConnection(std::uint16_t port) : LoopbackConnection(port, 0) {}

// On a socket or connect failure fd_ stays -1 and connected() reports false. setsockopt results
// are not checked.
LoopbackConnection::LoopbackConnection(std::uint16_t port, int receive_buffer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return;
  }
  if (receive_buffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  // A 60 s timeout on both directions makes a stuck recv or send fail with an error instead of
  // blocking the test forever.
  timeval guard{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

// The moved-from object gets -1, so its destructor does not close the socket it handed over.
LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

LoopbackConnection::~LoopbackConnection() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

// send may write only part of the bytes, so the loop drops what was sent and retries with the
// rest. MSG_NOSIGNAL turns writing to a closed peer into an error return instead of SIGPIPE. A
// timeout or any other error returns false.
bool LoopbackConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Appends what one recv returns, up to 16 KiB. Returns false on end of stream, on the guard
// timeout or on any other error, after retrying an EINTR.
bool LoopbackConnection::fill() {
  char chunk[16384];
  while (true) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      pending_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return false;
  }
}

// Reads until a blank line ends the head, then parses it. "HTTP/1.1 200 OK" passes the prefix and
// length check, and atoi at offset 9 reads 200. A body is read only when Content-Length is
// present, the status is at least 200 and not 204, and the request was not a HEAD. Bytes past this
// answer stay in pending_ for the next call, which is how pipelined answers are read one by one.
std::optional<HttpReply> LoopbackConnection::read_reply(bool after_head) {
  std::size_t header_end;
  while ((header_end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) {
      return std::nullopt;
    }
  }
  HttpReply reply;
  const std::string head = pending_.substr(0, header_end);
  pending_.erase(0, header_end + 4);
  std::size_t line_end = head.find("\r\n");
  const std::string status_line = head.substr(0, line_end);
  if (status_line.rfind("HTTP/1.", 0) != 0 || status_line.size() < 12) {
    return std::nullopt;
  }
  reply.status = std::atoi(status_line.c_str() + 9);
  // line_end starts at the end of the status line; with no header lines find returns npos and the
  // loop ends after no iterations.
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line =
        head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      return std::nullopt;
    }
    std::size_t value_start = colon + 1;
    // Only spaces after the colon are skipped, so "Connection:  close" yields "close".
    while (value_start < line.size() && line[value_start] == ' ') {
      ++value_start;
    }
    reply.headers.emplace_back(line.substr(0, colon), line.substr(value_start));
  }
  const auto length = reply.header("Content-Length");
  if (length && !after_head && reply.status != 204 && reply.status >= 200) {
    const std::size_t size = std::strtoull(length->c_str(), nullptr, 10);
    while (pending_.size() < size) {
      if (!fill()) {
        return std::nullopt;
      }
    }
    reply.body = pending_.substr(0, size);
    pending_.erase(0, size);
  }
  return reply;
}

// Starts from pending_, so bytes already read ahead are kept. Ends on end of stream, or on any
// error other than EINTR, which includes a reset and the 60 s guard.
std::string LoopbackConnection::read_until_closed(std::size_t chunk,
                                                  std::chrono::milliseconds pause) {
  std::string received = std::exchange(pending_, {});
  std::string buffer(chunk, '\0');
  while (true) {
    std::this_thread::sleep_for(pause);
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n > 0) {
      received.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return received;
    }
  }
}

// Bytes already in pending_ mean the server sent more, so the answer is false without reading.
// Otherwise one byte is read, blocking up to the guard time, and kept in pending_ if it arrives.
bool LoopbackConnection::closed_by_peer() {
  if (!pending_.empty()) {
    return false;
  }
  char byte;
  while (true) {
    const ssize_t n = ::recv(fd_, &byte, 1, 0);
    if (n == 0) {
      return true;
    }
    if (n > 0) {
      pending_.push_back(byte);
      return false;
    }
    if (errno == EINTR) {
      continue;
    }
    // A reset counts as closed; the guard time running out does not.
    return errno == ECONNRESET;
  }
}

std::optional<HttpReply> request(std::uint16_t port, std::string_view method,
                                 std::string_view target, std::string_view body) {
  LoopbackConnection connection(port);
  if (!connection.connected()) {
    return std::nullopt;
  }
  std::string text;
  text.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  // A POST always carries Content-Length, even 0 for an empty body, so the server never waits for
  // a body; other methods carry one only when they have a body.
  if (!body.empty() || method == "POST") {
    text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  }
  text.append("\r\n").append(body);
  if (!connection.send(text)) {
    return std::nullopt;
  }
  // An answer to HEAD declares a length but has no body, so after_head keeps read_reply from
  // waiting for those bytes.
  return connection.read_reply(method == "HEAD");
}

}  // namespace tovira::hub::testing
