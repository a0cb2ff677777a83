#include "hub/router.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/hub_fixture.hpp"

namespace tovira::hub::testing {
namespace {

const std::string kNotFound = R"({"error":"Not Found"})";
const std::string kSuccess = R"({"success":true})";
const std::string kHealthEmpty = R"({"status":"ok","role":"desktop_hub","tickets_count":0})";

struct RouteCase {
  std::string method;
  std::string target;
  int status;
  std::string body;  // empty: not compared (the sign-in page)
};

class RouterTest : public HubTest {};

TEST_F(RouterTest, RouteTableAnswersEachMethodAndTargetExactly) {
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
    EXPECT_EQ(reply->header("Access-Control-Allow-Origin"), "*");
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
    EXPECT_EQ(reply->header_names(), (std::vector<std::string>{"Access-Control-Allow-Origin",
                                                               "Access-Control-Allow-Methods",
                                                               "Access-Control-Allow-Headers"}));
    EXPECT_EQ(reply->header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(reply->header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    EXPECT_EQ(reply->header("Access-Control-Allow-Headers"),
              "Content-Type, Authorization, Idempotency-Key");
  }
}

TEST_F(RouterTest, HeadGetsTheNotFoundHeadersWithoutABody) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(
      connection.send("HEAD /api/health HTTP/1.1\r\nHost: x\r\n\r\n"
                      "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n"));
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
  EXPECT_EQ(reply->header("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(reply->body.find("<title>Tovira Workstation - Authenticated</title>"),
            std::string::npos);
  EXPECT_NE(reply->body.find("Signed In Successfully"), std::string::npos);
}

}  // namespace
}  // namespace tovira::hub::testing
