#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "hub/router.hpp"
#include "hub/server_limits.hpp"
#include "support/result.hpp"

namespace tovira::hub {

// Answers one complete request; runs on the thread that called run(). An
// exception it throws is answered with a 500.
using RequestHandler = std::function<HubAnswer(HubRequest)>;

// The hub's HTTP/1.1 listener and its connections, all driven by one
// io_context on the thread that calls run(). Destroying it closes the
// listener and every connection.
class HttpServer {
 public:
  // Binds 0.0.0.0:port (0: the system picks). The error text is the system's
  // description of the failure.
  static Result<HttpServer> listen(std::uint16_t port, const ServerLimits& limits,
                                   RequestHandler handler);

  HttpServer(HttpServer&&) noexcept;
  HttpServer& operator=(HttpServer&&) noexcept;
  ~HttpServer();

  // The port actually bound.
  std::uint16_t port() const;
  // Serves until stop(), then returns once every connection is gone.
  void run();
  // Any thread, at any time, any number of times; returns at once. The
  // serving thread then closes the listener and every connection waiting for
  // a request; answers being written get half a second more to finish. A
  // stop made before run() ends that run as soon as it begins.
  void stop();

  class Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovira::hub
