/*
 * Runs the process-wide embedded hub with free functions over the globals in hub_state. A start
 * binds an HttpServer, records its port, marks the serving loop active and hands the server to a
 * detached thread that runs it. When run() returns, that thread clears HUB_RUNNING, destroys the
 * server and marks the loop ended, waking any start blocked in wait_until_serving_loop_ends.
 * Starts and stops serialise on lifecycle_mutex, and status reads take only the port mutex.
 */
#include "hub/hub_lifecycle.hpp"

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "hub/http_server.hpp"
#include "hub/hub_control.hpp"
#include "hub/hub_state.hpp"
#include "hub/lan_address.hpp"
#include "hub/ticket_relay.hpp"

namespace tovira::hub {
namespace {

constexpr std::uint16_t kDefaultPort = 4040;

// Starts and stops run one at a time, and a start waits until the previous
// serving loop has closed its listener, so two loops never serve at once and
// a restart on the same port finds it free.
Immortal<std::mutex> lifecycle_mutex;

// active is true from a start's mark_loop(true) until its serving thread has destroyed its server;
// ended is signalled on each change.
struct LoopTracker {
  std::mutex mutex;
  std::condition_variable ended;
  bool active = false;
};
Immortal<LoopTracker> serving_loop;

void mark_loop(bool active) {
  {
    std::lock_guard lock(serving_loop->mutex);
    serving_loop->active = active;
  }
  serving_loop->ended.notify_all();
}

void serve(HttpServer server) {
  server.run();
  HUB_RUNNING.store(false);
  { const HttpServer closing = std::move(server); }
  mark_loop(false);
}

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump();
}

}  // namespace

std::string to_json_text(const HubInfo& info) {
  // Built by hand; json_string quotes and escapes the two text fields.
  return std::string("{\"is_running\":") + (info.is_running ? "true" : "false") +
         ",\"port\":" + std::to_string(info.port) + ",\"local_ip\":" + json_string(info.local_ip) +
         ",\"hub_url\":" + json_string(info.hub_url) +
         ",\"tickets_count\":" + std::to_string(info.tickets_count) + "}";
}

Result<HubInfo> get_embedded_hub_status() {
  HubInfo info;
  info.is_running = HUB_RUNNING.load();
  {
    std::lock_guard lock(HUB_PORT->mutex);
    info.port = HUB_PORT->value;
  }
  info.local_ip = find_lan_address();
  info.tickets_count = ticket_count();
  info.hub_url = "http://" + info.local_ip + ":" + std::to_string(info.port);
  return info;
}

Result<HubInfo> start_embedded_hub_with(std::optional<std::uint16_t> port,
                                        const ServerLimits& limits) {
  std::lock_guard serial(*lifecycle_mutex);
  if (HUB_RUNNING.load()) {
    return get_embedded_hub_status();
  }
  // This runs under lifecycle_mutex, so no other start can begin a loop between this wait and the
  // listen below.
  wait_until_serving_loop_ends();

  const std::uint16_t requested = port.value_or(kDefaultPort);
  auto server = HttpServer::listen(requested, limits);
  if (!server) {
    return Error{"Failed to bind Local Hub on 0.0.0.0:" + std::to_string(requested) + ": " +
                 server.error()};
  }
  const std::uint16_t bound = server.value().port();
  {
    std::lock_guard lock(HUB_PORT->mutex);
    HUB_PORT->value = bound;
  }
  // The loop is marked active before the thread exists, so a start that follows this one waits for
  // it even if the thread has not run yet.
  mark_loop(true);
  HUB_RUNNING.store(true);
  try {
    std::thread(serve, std::move(server).value()).detach();
  } catch (const std::system_error& failure) {
    // The server went down with the thread's arguments: the listener is closed.
    HUB_RUNNING.store(false);
    mark_loop(false);
    return Error{std::string("Failed to start Local Hub thread: ") + failure.what()};
  }
  return get_embedded_hub_status();
}

Result<HubInfo> start_embedded_hub(std::optional<std::uint16_t> port) {
  return start_embedded_hub_with(port, ServerLimits{});
}

Result<HubInfo> stop_embedded_hub() {
  std::lock_guard serial(*lifecycle_mutex);
  HUB_RUNNING.store(false);
  return get_embedded_hub_status();
}

void wait_until_serving_loop_ends() {
  std::unique_lock lock(serving_loop->mutex);
  serving_loop->ended.wait(lock, [] { return !serving_loop->active; });
}

}  // namespace tovira::hub
