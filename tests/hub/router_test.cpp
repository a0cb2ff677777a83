/*
 * Drives the router over real HTTP on the fixture's port_, through HubTest's request, get and post
 * helpers, and through a raw LoopbackConnection where the exact bytes matter. The tests pin the
 * route table to exact method and path matches, with only the query ignored. They also pin OPTIONS
 * as a preflight on any path, header handling as sent on the wire, HEAD framing on a kept-alive
 * connection, the health check's ticket count, and the HTML sign-in page.
 */
#include "hub/router.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hub/hub_fixture.hpp"

namespace tovira::hub::testing {
namespace {

const std::string kNotFound = R"({"error":"Not Found"})";
const std::string kSuccess = R"({"success":true})";
// The health body while no tickets are held; tickets_count follows the number of tickets
// dispatched and drops back to 0 on clear.
const std::string kHealthEmpty = R"({"status":"ok","role":"desktop_hub","tickets_count":0})";

struct RouteCase {
  std::string method;
  std::string target;
  int status;
  std::string body;  // empty: not compared (the sign-in page)
};

// Adds nothing; HubTest supplies the running hub, port_ and the request helpers.
class RouterTest : public HubTest {};

TEST_F(RouterTest, RouteTableAnswersEachMethodAndTargetExactly) {
  // Method and path are matched case-sensitively and literally: a trailing slash, a
  // percent-encoded letter or an absolute-form target gives 404, while "?probe=1&x" is dropped
  // before matching. GET /api/tickets/dispatch answers the same empty listing as
  // /api/tickets/pending.
  const std::vector<RouteCase> cases = {
      {"GET", "/api/health", 200, kHealthEmpty},
      {"GET", "/api/health?probe=1&x", 200, kHealthEmpty},
      {"GET", "/api/health/", 404, kNotFound},
      {"GET", "/API/HEALTH", 404, kNotFound},
      {"GET", "/api/Health", 404, kNotFound},
      {"GET", "/api/%68ealth", 404, kNotFound},
      {"GET", "http://127.0.0.1/api/health", 404, kNotFound},
      {"POST", "/api/health", 404, kNotFound},
      {"PUT", "/api/health", 404, kNotFound},
      {"DELETE", "/api/tickets/pending", 404, kNotFound},
      {"PATCH", "/api/auth/session", 404, kNotFound},
      {"BREW", "/api/health", 404, kNotFound},
      {"get", "/api/health", 404, kNotFound},
      {"GET", "/", 404, kNotFound},
      {"GET", "/nothing/here", 404, kNotFound},
      {"GET", "/api/tickets/pending", 200, "[]"},
      {"GET", "/api/tickets/dispatch", 200, "[]"},
      {"GET", "/api/tickets/clear", 404, kNotFound},
      {"POST", "/api/tickets/pending", 404, kNotFound},
      {"POST", "/api/tickets/clear", 200, kSuccess},
      {"POST", "/api/tickets/dispatch", 200, kSuccess},
      {"GET", "/api/auth/session", 200, R"({"session":null})"},
      {"POST", "/api/auth/session", 200, kSuccess},
      {"POST", "/api/auth/logout", 200, kSuccess},
      {"GET", "/api/auth/logout", 404, kNotFound},
      {"POST", "/auth/callback", 404, kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    const auto reply = request(port_, c.method, c.target);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
    // Without an Origin the client is no web page: only the health check
    // names an origin to share with.
    EXPECT_EQ(reply->header("Access-Control-Allow-Origin"),
              c.target.starts_with("/api/health") && c.status == 200
                  ? std::optional<std::string>("*")
                  : std::nullopt);
    // Every answer here, 404s included, is JSON. Only the preflight in the next test carries the
    // method and header allow-lists.
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    EXPECT_FALSE(reply->header("Access-Control-Allow-Methods"));
    EXPECT_FALSE(reply->header("Access-Control-Allow-Headers"));
  }
}

TEST_F(RouterTest, OptionsIsAPreflightOnAnyPath) {
  for (const std::string target :
       {"/api/health", "/api/tickets/dispatch", "/unknown", "*", "/api/health/?x=1"}) {
    SCOPED_TRACE(target);
    const auto reply = request(port_, "OPTIONS", target);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 204);
    EXPECT_EQ(reply->body, "");
    // The whole list is compared in order: a preflight carries exactly these three headers and no
    // Content-Type.
    EXPECT_EQ(reply->header_names(),
              (std::vector<std::string>{"Access-Control-Allow-Methods",
                                        "Access-Control-Allow-Headers", "Vary"}));
    EXPECT_EQ(reply->header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    EXPECT_EQ(reply->header("Access-Control-Allow-Headers"),
              "Content-Type, Authorization, Idempotency-Key");
  }
}

// The request's own headers reach the access rules as sent; a header sent
// twice is judged as one that no rule accepts.
TEST_F(RouterTest, AccessRulesReadTheHeadersOnTheWire) {
  // A ticket is stored first so that each allowed request below has "[1]" to return.
  ASSERT_EQ(post("/api/tickets/dispatch", "1")->status, 200);
  struct WireCase {
    std::string headers;
    int status;
    std::optional<std::string> allow_origin;
  };
  // The Origin header name is matched without regard to case, but a second Origin gives 403 and a
  // second Host gives 421, even when both copies name an accepted value.
  const std::vector<WireCase> cases = {
      {"Host: 127.0.0.1\r\nOrigin: https://workstation.tovira.app\r\n", 200,
       "https://workstation.tovira.app"},
      {"Host: 127.0.0.1\r\norigin: https://workstation.tovira.app\r\n", 200,
       "https://workstation.tovira.app"},
      {"Host: 127.0.0.1\r\nOrigin: https://evil.example\r\n", 403, std::nullopt},
      {"Host: 127.0.0.1\r\nOrigin: https://workstation.tovira.app\r\nOrigin: "
       "https://workstation.tovira.app\r\n",
       403, std::nullopt},
      {"Host: evil.example:4040\r\n", 421, std::nullopt},
      {"Host: 127.0.0.1\r\nHost: 127.0.0.1\r\n", 421, std::nullopt},
      {"", 200, std::nullopt},  // an HTTP/1.1 client that names no host is no browser
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    LoopbackConnection connection(port_);
    ASSERT_TRUE(connection.send("GET /api/tickets/pending HTTP/1.1\r\n" + c.headers + "\r\n"));
    const auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->header("Access-Control-Allow-Origin"), c.allow_origin);
    // A 421 answer carries no Vary. Every other answer varies on Origin, since whether it names an
    // allowed origin depends on that header.
    if (c.status != 421) {
      EXPECT_EQ(reply->header("Vary"), "Origin");
    }
    if (c.status == 200) {
      EXPECT_EQ(reply->body, "[1]");
    }
  }
  // A callback fetched as an image is refused, and the session read afterwards stays null, so the
  // forged token was not stored.
  LoopbackConnection forged(port_);
  ASSERT_TRUE(
      forged.send("GET /auth/callback?access_token=forged HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Sec-Fetch-Dest: image\r\n\r\n"));
  const auto refused = forged.read_reply();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(get("/api/auth/session")->body, R"({"session":null})");
}

TEST_F(RouterTest, HeadGetsTheNotFoundHeadersWithoutABody) {
  LoopbackConnection connection(port_);
  // Two requests in one send: only GET matches /api/health, so HEAD gets a 404 that announces the
  // 404 body's length.
  ASSERT_TRUE(
      connection.send("HEAD /api/health HTTP/1.1\r\nHost: x\r\n\r\n"
                      "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n"));
  // after_head stops reading at the blank line. Any body bytes written for HEAD would then be
  // parsed as the start of the next answer and break it.
  const auto head = connection.read_reply(/*after_head=*/true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 404);
  EXPECT_EQ(head->header("Content-Length"), std::to_string(kNotFound.size()));
  // The next answer on the connection starts right after the head.
  const auto next = connection.read_reply();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_EQ(next->body, kHealthEmpty);
}

// Three dispatches raise the count to 3; a clear brings the body back to kHealthEmpty.
TEST_F(RouterTest, HealthCountsTheHeldTickets) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(post("/api/tickets/dispatch", "{\"n\":" + std::to_string(i) + "}")->status, 200);
  }
  EXPECT_EQ(get("/api/health")->body, R"({"status":"ok","role":"desktop_hub","tickets_count":3})");
  ASSERT_EQ(post("/api/tickets/clear")->status, 200);
  EXPECT_EQ(get("/api/health")->body, kHealthEmpty);
}

TEST_F(RouterTest, SignInPageIsHtml) {
  const auto reply = get("/auth/callback?access_token=a");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->header("Content-Type"), "text/html; charset=utf-8");
  // The page names no origin to share with, unlike the health check.
  EXPECT_FALSE(reply->header("Access-Control-Allow-Origin"));
  EXPECT_NE(reply->body.find("<title>Tovira Workstation - Authenticated</title>"),
            std::string::npos);
  EXPECT_NE(reply->body.find("Signed In Successfully"), std::string::npos);
}

}  // namespace
}  // namespace tovira::hub::testing
