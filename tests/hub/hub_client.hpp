#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovira::hub::testing {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;

  // The value of the first header with this name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> header_names() const;
};

// A blocking TCP connection to 127.0.0.1 that speaks raw bytes, so tests can
// send malformed, trickled or pipelined requests. Reads give up after a long
// guard time so a broken server fails the test instead of hanging it.
class LoopbackConnection {
 public:
  explicit LoopbackConnection(std::uint16_t port);
  // With a small receive buffer, so that an unread answer stays with the
  // server instead of in this socket.
  LoopbackConnection(std::uint16_t port, int receive_buffer);
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&&) = delete;
  ~LoopbackConnection();

  bool connected() const { return fd_ >= 0; }
  bool send(std::string_view bytes);
  // One answer framed by Content-Length (none for 1xx and 204, and none
  // after a HEAD request); nothing when the peer closed or sent garbage.
  std::optional<HttpReply> read_reply(bool after_head = false);
  // True when the server closed the connection (end of stream or reset)
  // before sending anything more.
  bool closed_by_peer();
  // Everything the server sends until it closes, read `chunk` bytes at a
  // time with a pause before each read, like a slow client.
  std::string read_until_closed(std::size_t chunk, std::chrono::milliseconds pause);

 private:
  bool fill();
  int fd_ = -1;
  std::string pending_;
};

// One request on a fresh connection; target as sent in the request line.
std::optional<HttpReply> request(std::uint16_t port, std::string_view method,
                                 std::string_view target, std::string_view body = {});

}  // namespace tovira::hub::testing
