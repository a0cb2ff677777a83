// Who may call which route: the hub's answers to web pages of other origins,
// rebound host names, forged sign-in callbacks and other stations.
#include "hub/router.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hub/hub_fixture.hpp"
#include "hub/sign_in.hpp"
#include "hub/sign_in_routes.hpp"
#include "hub/ticket_relay.hpp"

namespace tovira::hub::testing {
namespace {

using Header = std::optional<std::string>;

const std::string kThisMachine = "127.0.0.1";
const std::string kOtherStation = "192.0.2.7";  // documentation range: never contacted
const std::string kApp = "https://workstation.tovira.app";
const std::string kEvil = "https://evil.example";
// The ordinary Host value the cases send. Names outside the LAN's, such as "evil.example", are
// answered with 421 instead.
const std::string kLanHost = "192.168.1.20:4040";
// Stored by seed() before each case. A local GET of /api/auth/session returns it wrapped as
// {"session":{"seed":"s"}}, built below as seeded.
const std::string kSeedSession = R"({"seed":"s"})";
// The exact body of a refusal for a foreign Origin. Other refusals (bad Host, bad Sec-Fetch-Dest,
// odd origins) leave answer_body unset, so their bodies are not compared.
const std::string kForbidden = R"({"success":false,"error":"origin not allowed"})";

// One request and its expected outcome. An empty Header means the request carries no such header.
struct AccessCase {
  std::string peer;
  Header origin;
  Header host;
  Header fetch_dest;
  RequestMethod method;
  std::string target;
  std::string body;
  // Expected:
  unsigned status;
  Header allow_origin;
  // Whether the hub's snapshot differs after the call. Every refused case expects false, so a
  // refusal must leave tickets, payload and file untouched.
  bool changes_state;
  Header answer_body;  // compared when given
};

// Everything a route could read or change: the listing, the payload, the file.
struct HubSnapshot {
  // Together with the fields below, compared by the defaulted ==, so a change to any one of them
  // counts as a change of state.
  std::string listing;
  std::optional<std::string> session;
  std::optional<std::string> file;
  bool operator==(const HubSnapshot&) const = default;
};

class RouterAccessTest : public HubTest {
 protected:
  // Each case starts from the same state: one ticket and the seed session. A permitted clear,
  // logout or callback therefore has something to change, and its effect shows in the snapshot.
  void seed() {
    hub_->tickets().clear();
    ASSERT_EQ(hub_->tickets().dispatch(R"({"seed":1})"), DispatchOutcome::stored);
    ASSERT_EQ(store_posted_session(hub_->sign_in(), kSeedSession), PostedSession::stored);
  }
  // A router of its own over the hub's tickets and payload, as the serving
  // thread has one.
  HubAnswer route(HubRequest request) {
    return Router(hub_->tickets(), hub_->sign_in()).route(std::move(request));
  }
  // The payload comes from the hub's own check and the file from disk, so a change held only in
  // memory or only on disk is still seen.
  HubSnapshot snapshot() {
    return {*hub_->tickets().pending_listing(), hub_->check_desktop_auth_session(),
            read_file(home_->session_file())};
  }
};

// The table pins these rules. Without an Origin, the peer alone decides whether tokens are shown.
// A foreign Origin gets 403 everywhere except the health check (allow-origin "*") and OPTIONS
// (204, no allow-origin). A Host outside the LAN's names gets 421 even for the health check. The
// callback is refused unless Sec-Fetch-Dest is absent or "document".
TEST_F(RouterAccessTest, EachRequestIsJudgedByPeerOriginHostAndDestination) {
  using M = RequestMethod;
  const Header none;
  const std::string me = kThisMachine;
  const std::string other = kOtherStation;
  const std::string lan = kLanHost;
  // For a local peer, GET /api/auth/session returns the stored payload inside a "session" member.
  const std::string seeded = R"({"session":)" + kSeedSession + "}";
  const std::string null_session = R"({"session":null})";
  const std::string not_json =
      R"({"success":false,"error":"Session must be exactly one JSON value"})";
  // When allowed, this sign-in callback stores a session, so those cases expect a change. When
  // refused, the seed session stays.
  const std::string callback = "/auth/callback?access_token=a";
  // clang-format off
  const std::vector<AccessCase> cases = {
      // peer, Origin, Host, Sec-Fetch-Dest, method, target, body -> status, ACAO, changes, body
      // No Origin: native clients and other stations, as before.
      {me,    none, lan,  none, M::get,  "/api/auth/session",     "",        200, none, false, seeded},
      {me,    none, none, none, M::post, "/api/tickets/dispatch", "{\"n\":2}", 200, none, true, none},
      {other, none, lan,  none, M::post, "/api/tickets/clear",    "",        200, none, true,  none},
      {other, none, lan,  none, M::post, "/api/auth/session",     "{\"x\":1}", 200, none, true, none},
      // The tokens are only for this machine.
      {other, none, lan,  none, M::get,  "/api/auth/session",     "",        200, none, false, null_session},
      {"::ffff:192.0.2.7", none, lan, none, M::get, "/api/auth/session", "", 200, none, false, null_session},
      {"::1", none, "[::1]:4040", none, M::get, "/api/auth/session", "",     200, none, false, seeded},
      {"not an address", none, lan, none, M::get, "/api/auth/session", "",   200, none, false, null_session},
      // The application's own pages.
      {me, kApp, lan, none, M::get,     "/api/auth/session",     "",    200, kApp, false, none},
      {me, kApp, lan, none, M::post,    "/api/tickets/dispatch", "[1]", 200, kApp, true,  none},
      {me, kApp, lan, none, M::options, "/api/tickets/dispatch", "",    204, kApp, false, ""},
      {me, kApp, lan, none, M::get,     "/nowhere",              "",    404, kApp, false, none},
      // Any other web page may reach the health check only.
      {me, kEvil, lan, none, M::get,     "/api/auth/session",     "",          403, none, false, kForbidden},
      {me, kEvil, lan, none, M::get,     "/api/tickets/pending",  "",          403, none, false, kForbidden},
      {me, kEvil, lan, none, M::post,    "/api/auth/session",     "{\"x\":1}", 403, none, false, kForbidden},
      {me, kEvil, lan, none, M::post,    "/api/auth/logout",      "",          403, none, false, kForbidden},
      {me, kEvil, lan, none, M::post,    "/api/tickets/dispatch", "{\"n\":2}", 403, none, false, kForbidden},
      {me, kEvil, lan, none, M::post,    "/api/tickets/clear",    "",          403, none, false, kForbidden},
      {me, kEvil, lan, none, M::get,     callback,                "",          403, none, false, kForbidden},
      {me, kEvil, lan, none, M::get,     "/nowhere",              "",          403, none, false, kForbidden},
      {me, kEvil, lan, none, M::options, "/api/tickets/clear",    "",          204, none, false, ""},
      {me, kEvil, lan, none, M::get,     "/api/health",           "",          200, "*",  false, none},
      {me, "null",                          lan, none, M::post, "/api/tickets/clear", "", 403, none, false, none},
      {me, "",                              lan, none, M::post, "/api/tickets/clear", "", 403, none, false, none},
      {me, kApp + ".evil.example",          lan, none, M::post, "/api/tickets/clear", "", 403, none, false, none},
      {me, "http://workstation.tovira.app", lan, none, M::post, "/api/tickets/clear", "", 403, none, false, none},
      {me, kApp + ":8443",                  lan, none, M::post, "/api/tickets/clear", "", 403, none, false, none},
      // A name outside the LAN's is a rebound name: nothing answers it.
      {me, none, "evil.example:4040",    none, M::post, "/api/tickets/clear", "", 421, none, false, none},
      {me, none, "evil.example",         none, M::get,  "/api/health",        "", 421, none, false, none},
      {me, kApp, "evil.example",         none, M::get,  "/api/auth/session",  "", 421, none, false, none},
      {me, none, "",                     none, M::post, "/api/tickets/clear", "", 421, none, false, none},
      {me, none, "kitchen-2.local:4040", none, M::post, "/api/tickets/clear", "", 200, none, true,  none},
      {me, none, "localhost:4040",       none, M::post, "/api/auth/logout",   "", 200, none, true,  none},
      // A sign-in arrives as a page navigation, never as a subresource.
      {me, none, lan, "document", M::get, callback, "", 200, none, true,  none},
      {me, none, lan, none,       M::get, callback, "", 200, none, true,  none},
      {me, none, lan, "image",    M::get, callback, "", 403, none, false, none},
      {me, none, lan, "empty",    M::get, callback, "", 403, none, false, none},
      {me, none, lan, "iframe",   M::get, callback, "", 403, none, false, none},
      // A session the route could not answer as JSON is refused.
      {me, none, lan, none, M::post, "/api/auth/session", "token-only", 400, none, false, not_json},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Names every input so that a failing row can be found; an absent header prints as "-".
    SCOPED_TRACE(c.peer + " Origin=" + c.origin.value_or("-") + " Host=" + c.host.value_or("-") +
                 " Dest=" + c.fetch_dest.value_or("-") + " " + c.target);
    // Reseeding per case keeps one row's changes (a clear or logout) from deciding the next row's
    // result.
    seed();
    const HubSnapshot before = snapshot();
    HubRequest request;
    request.method = c.method;
    request.target = c.target;
    request.body = c.body;
    request.origin = c.origin;
    request.host = c.host;
    request.fetch_dest = c.fetch_dest;
    request.peer_ip = c.peer;
    const HubAnswer answer = route(std::move(request));
    EXPECT_EQ(answer.status, c.status);
    // An absent expectation compares as "", so none means the answer names no origin to share
    // with.
    EXPECT_EQ(answer.allow_origin, c.allow_origin.value_or(""));
    EXPECT_EQ(snapshot() != before, c.changes_state);
    // Rows with an empty expected body, such as the OPTIONS preflights, still check that the body
    // is empty.
    if (c.answer_body) {
      EXPECT_EQ(answer.body_text(), *c.answer_body);
    }
  }
}

#ifdef TOVIRA_DEV_BUILD
// Compiled only with TOVIRA_DEV_BUILD. seed() is not called here, so the expected listing holds
// just this one ticket.
TEST_F(RouterAccessTest, ADevelopmentBuildAlsoTrustsTheDevelopmentOrigin) {
  HubRequest request;
  request.method = RequestMethod::post;
  request.target = "/api/tickets/dispatch";
  request.body = "{\"dev\":1}";
  // No Host is set; the table shows that a request from this machine without a Host is still
  // answered.
  request.origin = "http://127.0.0.1:3000";
  request.peer_ip = kThisMachine;
  const HubAnswer answer = route(std::move(request));
  EXPECT_EQ(answer.status, 200u);
  EXPECT_EQ(answer.allow_origin, "http://127.0.0.1:3000");
  EXPECT_EQ(*hub_->tickets().pending_listing(), R"([{"dev":1}])");
}
#endif

}  // namespace
}  // namespace tovira::hub::testing
