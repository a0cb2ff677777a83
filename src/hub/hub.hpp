#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "hub/http_server.hpp"
#include "hub/router.hpp"
#include "hub/server_limits.hpp"
#include "hub/sign_in.hpp"
#include "hub/ticket_relay.hpp"
#include "support/result.hpp"

namespace tovira::hub {

inline constexpr std::uint16_t kDefaultHubPort = 4040;

// The hub's status record. Serialised with its keys in declaration order.
struct HubInfo {
  bool is_running = false;
  std::uint16_t port = 0;
  std::string local_ip;
  std::string hub_url;
  std::uint64_t tickets_count = 0;
};

// Compact JSON: {"is_running":..,"port":..,"local_ip":..,"hub_url":..,"tickets_count":..}
std::string to_json_text(const HubInfo& info);

// The Local Hub: the tickets and sign-in payload it holds for the stations,
// and the HTTP server that serves them on a thread of its own. Every method
// may be called from any thread. What the hub holds outlives a stop, so a
// restart serves it again.
class Hub {
 public:
  explicit Hub(ServerLimits limits = {});
  // Stops, then waits for the serving thread, which an answer still being
  // written holds up for no longer than the short grace a stop leaves it.
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Absent port means kDefaultHubPort; port 0 lets the system choose and
  // the status then reports the port actually bound. While running, changes
  // nothing. Waits for the previous serving thread to end, so a restart on
  // the same port finds it free. Starts and stops run one at a time.
  Result<HubInfo> start(std::optional<std::uint16_t> port);
  // Returns at once, reporting the hub stopped; the serving thread closes
  // the listener and winds its connections down by itself.
  Result<HubInfo> stop();
  Result<HubInfo> status() const;

  std::optional<std::string> check_desktop_auth_session() const { return sign_in_.check(); }
  void clear_desktop_auth_session() { sign_in_.clear(); }

  TicketRelay& tickets() { return tickets_; }
  SignInPayload& sign_in() { return sign_in_; }

 private:
  void request_stop();

  const ServerLimits limits_;
  TicketRelay tickets_;
  SignInPayload sign_in_;
  Router router_{tickets_, sign_in_};
  // Held by start() and stop() throughout, so they run one at a time.
  std::mutex lifecycle_;
  std::atomic<bool> running_{false};
  std::atomic<std::uint16_t> port_{kDefaultHubPort};
  // The server of the last start and the thread serving it; replaced only
  // by a start, once that thread has ended.
  std::optional<HttpServer> server_;
  std::thread serving_;
};

}  // namespace tovira::hub
