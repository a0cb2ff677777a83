#include "hub/router.hpp"

#include "hub/sign_in_page.hpp"
#include "hub/sign_in_routes.hpp"
#include "hub/ticket_relay.hpp"

namespace tovira::hub {
namespace {

constexpr std::string_view kSuccess = R"({"success":true})";

HubAnswer json(std::string body) {
  return {200, AnswerKind::json, std::move(body), nullptr};
}

HubAnswer not_found() {
  return {404, AnswerKind::json, R"({"error":"Not Found"})", nullptr};
}

HubAnswer health() {
  return json(R"({"status":"ok","role":"desktop_hub","tickets_count":)" +
              std::to_string(ticket_count()) + "}");
}

HubAnswer dispatch(std::string body) {
  if (dispatch_ticket(std::move(body)) == DispatchOutcome::not_one_value) {
    return {400, AnswerKind::json,
            R"({"success":false,"error":"Ticket must be exactly one JSON value"})", nullptr};
  }
  return json(std::string(kSuccess));
}

HubAnswer route_get(std::string_view path, std::string_view target) {
  if (path == "/api/health") {
    return health();
  }
  if (path == "/api/tickets/pending" || path == "/api/tickets/dispatch") {
    return {200, AnswerKind::json, {}, pending_tickets_listing()};
  }
  if (path == "/auth/callback") {
    accept_sign_in_callback(target);
    return {200, AnswerKind::html, std::string(sign_in_page_html()), nullptr};
  }
  if (path == "/api/auth/session") {
    return json(auth_session_body());
  }
  return not_found();
}

HubAnswer route_post(std::string_view path, std::string body) {
  if (path == "/api/tickets/dispatch") {
    return dispatch(std::move(body));
  }
  if (path == "/api/tickets/clear") {
    clear_tickets();
    return json(std::string(kSuccess));
  }
  if (path == "/api/auth/session") {
    store_posted_session(body);
    return json(std::string(kSuccess));
  }
  if (path == "/api/auth/logout") {
    log_out();
    return json(std::string(kSuccess));
  }
  return not_found();
}

}  // namespace

HubAnswer route_request(HubRequest request) {
  const std::string_view path = request.target.substr(0, request.target.find('?'));
  switch (request.method) {
    case RequestMethod::options:
      return {204, AnswerKind::preflight, {}, nullptr};
    case RequestMethod::get:
      return route_get(path, request.target);
    case RequestMethod::post:
      return route_post(path, std::move(request.body));
    case RequestMethod::other:
      break;
  }
  return not_found();
}

}  // namespace tovira::hub
