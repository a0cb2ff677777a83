/*
 * Runs the Local Hub as an object. start() binds an HttpServer whose handler forwards each request
 * to the member router, and runs that server on serving_. stop() and the destructor only ask the
 * server to stop. Lifecycle changes hold lifecycle_, while status() reads the atomics without it.
 * A server stays in server_ until a later start or the destructor has joined its thread.
 */
#include "hub/hub.hpp"

#include <system_error>
#include <utility>

#include "hub/lan_address.hpp"
#include "support/json_writer.hpp"

namespace tovira::hub {

std::string to_json_text(const HubInfo& info) {
  JsonWriter text;
  text.begin_object()
      .key("is_running")
      .boolean(info.is_running)
      .key("port")
      .number(info.port)
      .key("local_ip")
      .string(info.local_ip)
      .key("hub_url")
      .string(info.hub_url)
      .key("tickets_count")
      .number(info.tickets_count)
      .end_object();
  return text.take();
}

Hub::Hub(ServerLimits limits) : limits_(limits) {}

Hub::~Hub() {
  std::lock_guard serial(lifecycle_);
  request_stop();
  if (serving_.joinable()) {
    serving_.join();
  }
}

Result<HubInfo> Hub::status() const {
  HubInfo info;
  info.is_running = running_.load();
  info.port = port_.load();
  info.local_ip = find_lan_address();
  info.tickets_count = tickets_.count();
  info.hub_url = "http://" + info.local_ip + ":" + std::to_string(info.port);
  return info;
}

Result<HubInfo> Hub::start(std::optional<std::uint16_t> port) {
  std::lock_guard serial(lifecycle_);
  if (running_.load()) {
    return status();
  }
  // A stopped server holds its port until its last connection has closed,
  // which the stop grace bounds.
  if (serving_.joinable()) {
    serving_.join();
  }
  server_.reset();

  const std::uint16_t requested = port.value_or(kDefaultHubPort);
  // The router is captured by reference. It is a member, and the destructor joins the serving
  // thread before any member is destroyed.
  auto listening = HttpServer::listen(requested, limits_, [&router = router_](HubRequest request) {
    return router.route(std::move(request));
  });
  if (!listening) {
    return Error{"Failed to bind Local Hub on 0.0.0.0:" + std::to_string(requested) + ": " +
                 listening.error()};
  }
  HttpServer& server = server_.emplace(std::move(listening).value());
  port_.store(server.port());
  try {
    // The thread refers to the server inside server_, which is why server_ is reset only after a
    // join.
    serving_ = std::thread([&server] { server.run(); });
  } catch (const std::system_error& failure) {
    // No thread was started, so the server is dropped at once and running_ stays false.
    server_.reset();
    return Error{std::string("Failed to start Local Hub thread: ") + failure.what()};
  }
  running_.store(true);
  return status();
}

Result<HubInfo> Hub::stop() {
  std::lock_guard serial(lifecycle_);
  request_stop();
  return status();
}

void Hub::request_stop() {
  // exchange makes a repeated stop a no-op, and server_ is engaged whenever running_ is true.
  if (running_.exchange(false)) {
    server_->stop();
  }
}

}  // namespace tovira::hub
