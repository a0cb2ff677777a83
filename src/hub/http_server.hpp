#pragma once

#include <cstdint>
#include <memory>

#include "hub/server_limits.hpp"
#include "support/result.hpp"

namespace tovira::hub {

// The hub's HTTP/1.1 listener and its connections, all driven by one
// io_context on the thread that calls run(). Destroying it closes the
// listener and every connection.
class HttpServer {
 public:
  // Binds 0.0.0.0:port (0: the system picks). The error text is the system's
  // description of the failure.
  static Result<HttpServer> listen(std::uint16_t port, const ServerLimits& limits);

  HttpServer(HttpServer&&) noexcept;
  HttpServer& operator=(HttpServer&&) noexcept;
  ~HttpServer();

  // The port actually bound.
  std::uint16_t port() const;
  // Serves until HUB_RUNNING reads false, then closes the listener and every
  // connection (answers being written get half a second more to finish) and
  // returns once all of them are gone.
  void run();

  class Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovira::hub
