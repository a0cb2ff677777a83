/*
 * Turns each HubRequest into a HubAnswer for the hub's endpoints. route() applies its checks in a
 * fixed order: Host, then the open health check, then Origin. Only a trusted request reaches
 * route_trusted, which splits by method into route_get and route_post over the ticket relay and
 * the sign-in payload. Small helpers build the status, kind and body of each answer, and the CORS
 * fields are set on the way back out of route().
 */
#include "hub/router.hpp"

#include "hub/host_rule.hpp"
#include "hub/origin_rule.hpp"
#include "hub/peer_locality.hpp"
#include "hub/sign_in.hpp"
#include "hub/sign_in_page.hpp"
#include "hub/sign_in_routes.hpp"
#include "hub/ticket_relay.hpp"
#include "support/json_writer.hpp"

namespace tovira::hub {
namespace {

constexpr std::string_view kSuccess = R"({"success":true})";
constexpr std::string_view kAnyOrigin = "*";

HubAnswer answer(unsigned status, AnswerKind kind, std::string body) {
  HubAnswer made;
  made.status = status;
  made.kind = kind;
  made.body = std::move(body);
  return made;
}

HubAnswer json(std::string body) {
  return answer(200, AnswerKind::json, std::move(body));
}

HubAnswer refusal(unsigned status, std::string_view reason) {
  return answer(status, AnswerKind::json, refusal_body(reason));
}

HubAnswer not_found() {
  return answer(404, AnswerKind::json, R"({"error":"Not Found"})");
}

}  // namespace

std::string refusal_body(std::string_view reason) {
  JsonWriter body;
  body.begin_object().key("success").boolean(false).key("error").string(reason).end_object();
  return body.take();
}

HubAnswer Router::health() const {
  JsonWriter body;
  body.begin_object()
      .key("status")
      .string("ok")
      .key("role")
      .string("desktop_hub")
      .key("tickets_count")
      .number(tickets_.count())
      .end_object();
  HubAnswer made = json(body.take());
  // Stations and monitors of any origin may ask whether the hub is up.
  made.allow_origin = std::string(kAnyOrigin);
  return made;
}

HubAnswer Router::dispatch(std::string body) {
  if (tickets_.dispatch(std::move(body)) == DispatchOutcome::not_one_value) {
    return refusal(400, "Ticket must be exactly one JSON value");
  }
  return json(std::string(kSuccess));
}

HubAnswer Router::route_get(std::string_view path, const HubRequest& request) {
  if (path == "/api/tickets/pending" || path == "/api/tickets/dispatch") {
    // The listing is handed over as a shared string instead of being copied into body; both paths
    // give the same listing.
    HubAnswer listing = answer(200, AnswerKind::json, {});
    listing.shared_body = tickets_.pending_listing();
    return listing;
  }
  if (path == "/auth/callback") {
    // A browser comes back from its sign-in as a top-level navigation; an
    // image, frame, script or fetch aimed here is another page forging one.
    if (request.fetch_dest && *request.fetch_dest != "document") {
      return refusal(403, "sign-in must arrive as a page navigation");
    }
    // The callback sees the whole target, query included, not just the path.
    accept_sign_in_callback(sign_in_, request.target);
    return answer(200, AnswerKind::html, std::string(sign_in_page_html()));
  }
  if (path == "/api/auth/session") {
    // The tokens are for the workstation's own page, not for other stations.
    return json(auth_session_body(sign_in_, is_this_machine(request.peer_ip)
                                                ? PayloadReader::this_machine
                                                : PayloadReader::other));
  }
  return not_found();
}

HubAnswer Router::route_post(std::string_view path, std::string body) {
  if (path == "/api/tickets/dispatch") {
    return dispatch(std::move(body));
  }
  if (path == "/api/tickets/clear") {
    tickets_.clear();
    return json(std::string(kSuccess));
  }
  if (path == "/api/auth/session") {
    if (store_posted_session(sign_in_, body) == PostedSession::not_one_value) {
      return refusal(400, "Session must be exactly one JSON value");
    }
    return json(std::string(kSuccess));
  }
  if (path == "/api/auth/logout") {
    log_out(sign_in_);
    return json(std::string(kSuccess));
  }
  return not_found();
}

HubAnswer Router::route_trusted(HubRequest request, std::string_view path) {
  switch (request.method) {
    case RequestMethod::options:
      // A trusted preflight gets 204, and route() then adds the caller's origin to it.
      return answer(204, AnswerKind::preflight, {});
    case RequestMethod::get:
      return route_get(path, request);
    case RequestMethod::post:
      return route_post(path, std::move(request.body));
    // Methods other than OPTIONS, GET and POST fall through to a 404 rather than an error about
    // the method.
    case RequestMethod::other:
      break;
  }
  return not_found();
}

HubAnswer Router::route(HubRequest request) {
  // Checked first, so a rebound name reaches nothing, not even the health check.
  if (request.host && !is_lan_host(*request.host)) {
    return refusal(421, "host not allowed");
  }
  // The query is cut off before matching: "/api/tickets/pending?since=3" is routed as
  // "/api/tickets/pending". A target without "?" is kept whole, because find returns npos.
  const std::string_view path = request.target.substr(0, request.target.find('?'));
  if (request.method == RequestMethod::get && path == "/api/health") {
    return health();
  }
  // Clients without an Origin (other stations' native clients, a browser's
  // own navigation) are not web pages acting on someone's behalf.
  const bool trusted = !request.origin || is_application_origin(*request.origin);
  HubAnswer made;
  if (!trusted) {
    // An untrusted preflight gets an empty 204 with no allow_origin set, and any other method gets
    // a 403; neither reaches what the hub holds.
    made = request.method == RequestMethod::options ? answer(204, AnswerKind::empty, {})
                                                    : refusal(403, "origin not allowed");
  } else {
    // Copied before request is moved into route_trusted; empty when no Origin was sent.
    const std::string origin(request.origin.value_or(std::string_view{}));
    made = route_trusted(std::move(request), path);
    // The allowed origin echoes the caller's own Origin rather than a fixed value.
    made.allow_origin = origin;
  }
  // Every answer past the health check says it varies by Origin, because trusted and untrusted
  // callers get different answers for the same path.
  made.vary_origin = true;
  return made;
}

}  // namespace tovira::hub
