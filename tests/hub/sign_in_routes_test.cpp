/*
 * These tests drive the hub's sign-in routes over HTTP through the HubTest fixture. The callback
 * page builds a JSON payload from the access and refresh tokens in its query. A POST to the
 * session route stores its body as sent, and a GET of that route reports the held payload or, when
 * none is held, the trimmed session file. Each stored payload is kept in memory and written to the
 * session file, and logout drops both. hub_->check_desktop_auth_session reads the same state, so
 * the HTTP reader and the in-process reader are checked against each other.
 */
#include "hub/sign_in_routes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "hub/hub_fixture.hpp"
#include "hub/sign_in.hpp"

namespace tovira::hub::testing {
namespace {

// Reply body of a POST or logout that succeeded, including an empty POST that stores nothing.
const std::string kSuccess = R"({"success":true})";
// Body of the session route when neither an in-memory payload nor a session file is held.
const std::string kNoSession = R"({"session":null})";

class SignInRoutesTest : public HubTest {
 protected:
  std::string session_body() { return get("/api/auth/session")->body; }
};

TEST_F(SignInRoutesTest, CallbackKeepsAndSavesThePayload) {
  // The query gives refresh_token before access_token, yet the payload lists access_token first,
  // so the key order comes from the route and not from the query. The state and lang parameters
  // are dropped.
  const auto page = get("/auth/callback?state=x&refresh_token=r-2&access_token=a.1&lang=en");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  const std::string payload = R"({"access_token":"a.1","refresh_token":"r-2"})";
  EXPECT_EQ(session_body(), "{\"session\":" + payload + "}");
  EXPECT_EQ(hub_->check_desktop_auth_session(), payload);
  EXPECT_EQ(read_file(home_->session_file()), payload);

  // The session file must be readable and writable by its owner only (0600), and its directory
  // usable by its owner only (0700).
  struct stat info {};
  ASSERT_EQ(::stat(home_->session_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(home_->session_file().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SignInRoutesTest, CallbackWithoutAccessTokenStoresNothingButShowsThePage) {
  // No query, only a refresh token, and an empty access token: in each case the page still answers
  // 200 with HTML but stores nothing, so a non-empty access_token alone decides whether a payload
  // is kept.
  for (const std::string target :
       {"/auth/callback", "/auth/callback?refresh_token=r", "/auth/callback?access_token="}) {
    SCOPED_TRACE(target);
    const auto page = get(target);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(session_body(), kNoSession);
    EXPECT_FALSE(std::filesystem::exists(home_->session_file()));
  }
}

TEST_F(SignInRoutesTest, CallbackEscapesQuotesSoTheSessionStaysJson) {
  // A raw quote in the token is escaped to \" so the session stays one JSON value, and %22 is
  // stored as the three characters written.
  ASSERT_EQ(get("/auth/callback?access_token=a\"b&refresh_token=%22")->status, 200);
  EXPECT_EQ(session_body(), R"({"session":{"access_token":"a\"b","refresh_token":"%22"}})");
}

TEST_F(SignInRoutesTest, PostedSessionIsKeptAsSent) {
  // The trailing newline is kept both in the reply and in the file. A payload held in memory is
  // not trimmed; only the file fallback is.
  const std::string posted = "{\"user\":\"ana\"}\n";
  EXPECT_EQ(post("/api/auth/session", posted)->body, kSuccess);
  EXPECT_EQ(session_body(), "{\"session\":" + posted + "}");
  EXPECT_EQ(read_file(home_->session_file()), posted);
}

TEST_F(SignInRoutesTest, PostThatIsNotOneJsonValueIsRefusedAndChangesNothing) {
  // A valid session is stored first so that the refusals below can be shown to leave it in place.
  ASSERT_EQ(post("/api/auth/session", "{\"k\":1}")->status, 200);
  EXPECT_EQ(post("/api/auth/session", "")->body, kSuccess) << "an empty body stores nothing";
  // The refused bodies are two byte runs that are not well-formed UTF-8, a bare word, two JSON
  // values in a row, and a byte-order mark before an object.
  for (const std::string& body :
       {std::string("\xC0\xAF"), std::string("a\xFF"), std::string("token-123"),
        std::string("{\"a\":1} {\"b\":2}"), std::string("\xEF\xBB\xBF{\"bom\":1}")}) {
    SCOPED_TRACE(body);
    const auto reply = post("/api/auth/session", body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->body, R"({"success":false,"error":"Session must be exactly one JSON value"})");
  }
  EXPECT_EQ(session_body(), R"({"session":{"k":1}})");
  EXPECT_EQ(read_file(home_->session_file()), "{\"k\":1}");
}

TEST_F(SignInRoutesTest, FallsBackToTheTrimmedFileWithoutAPayload) {
  // Spaces, newlines, a carriage return and a tab around the JSON are all trimmed away.
  write_file(home_->session_file(), " \n{\"from\":\"file\"}\r\n\t");
  EXPECT_EQ(session_body(), R"({"session":{"from":"file"}})");
}

TEST_F(SignInRoutesTest, PayloadInMemoryWinsOverTheFile) {
  ASSERT_EQ(post("/api/auth/session", "{\"mem\":1}")->status, 200);
  // The file is rewritten after the payload is held, and the payload in memory still answers.
  write_file(home_->session_file(), "{\"file\":1}");
  EXPECT_EQ(session_body(), R"({"session":{"mem":1}})");
}

TEST_F(SignInRoutesTest, LogoutForgetsThePayloadAndTheFile) {
  ASSERT_EQ(get("/auth/callback?access_token=a")->status, 200);
  EXPECT_EQ(post("/api/auth/logout")->body, kSuccess);
  EXPECT_EQ(session_body(), kNoSession);
  EXPECT_FALSE(hub_->check_desktop_auth_session());
  EXPECT_FALSE(std::filesystem::exists(home_->session_file()));
  // Logout removes the session file but leaves its directory in place.
  EXPECT_TRUE(std::filesystem::is_directory(home_->session_file().parent_path()));
  // A second logout with nothing to drop is still a success.
  EXPECT_EQ(post("/api/auth/logout")->body, kSuccess);
}

// The payload posted before the restart is still reported after it.
TEST_F(SignInRoutesTest, PayloadSurvivesARestartOfTheHub) {
  ASSERT_EQ(post("/api/auth/session", "{\"s\":1}")->status, 200);
  restart_hub();
  EXPECT_EQ(session_body(), R"({"session":{"s":1}})");
}

}  // namespace
}  // namespace tovira::hub::testing
