#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovira::hub {

enum class RequestMethod { get, post, options, other };

struct HubRequest {
  RequestMethod method = RequestMethod::other;
  std::string_view target;  // as sent in the request line
  std::string body;
  // Header values; absent when the header was not sent, and empty (which no
  // rule accepts) when it was sent more than once.
  std::optional<std::string_view> origin;
  std::optional<std::string_view> host;
  std::optional<std::string_view> fetch_dest;  // Sec-Fetch-Dest
  std::string_view peer_ip;                    // the client's address in text form
};

enum class AnswerKind {
  preflight,  // 204 with the allowed methods and headers, no body
  empty,      // 204 with no header of the hub's: a preflight that is refused
  json,       // Content-Type application/json
  html,       // Content-Type text/html; charset=utf-8
};

struct HubAnswer {
  unsigned status = 200;
  AnswerKind kind = AnswerKind::json;
  std::string body;
  // Set instead of `body` for a large text that other answers share.
  std::shared_ptr<const std::string> shared_body;
  // Access-Control-Allow-Origin: "*", the application's origin, or none.
  std::string allow_origin;
  // Whether the answer depends on the request's Origin (sent as Vary: Origin).
  bool vary_origin = false;

  std::string_view body_text() const { return shared_body ? *shared_body : body; }
};

class SignInPayload;
class TicketRelay;

// {"success":false,"error":<reason>}: the body of every refusal the hub sends.
std::string refusal_body(std::string_view reason);

// Answers the hub's requests from the tickets and the sign-in payload it is
// given, which must outlive it.
class Router {
 public:
  Router(TicketRelay& tickets, SignInPayload& sign_in) : tickets_(tickets), sign_in_(sign_in) {}

  // Hub thread. Runs the matching route to completion. Paths compare byte
  // for byte; any method other than GET, POST and OPTIONS is simply not
  // routed. A Host outside the LAN's names is refused (421), and a web page
  // of another origin than the application's may reach only the health
  // check (403).
  HubAnswer route(HubRequest request);

 private:
  HubAnswer health() const;
  HubAnswer dispatch(std::string body);
  HubAnswer route_get(std::string_view path, const HubRequest& request);
  HubAnswer route_post(std::string_view path, std::string body);
  HubAnswer route_trusted(HubRequest request, std::string_view path);

  TicketRelay& tickets_;
  SignInPayload& sign_in_;
};

}  // namespace tovira::hub
