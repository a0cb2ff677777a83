#include "hub/sign_in.hpp"

#include <gtest/gtest.h>

#include "commands/shared_session.hpp"
#include "hub/hub_fixture.hpp"

namespace tovira::hub::testing {
namespace {

class SignInTest : public HubTest {};

TEST_F(SignInTest, NothingWithoutPayloadOrFile) {
  EXPECT_FALSE(check_desktop_auth_session());
}

TEST_F(SignInTest, ReadsTheFileTrimmedWhenNoPayloadIsHeld) {
  write_file(home_->session_file(), "\n  {\"t\":\"x\"} \n");
  EXPECT_EQ(check_desktop_auth_session(), "{\"t\":\"x\"}");
}

TEST_F(SignInTest, ReadingDoesNotConsumeThePayload) {
  ASSERT_EQ(get("/auth/callback?access_token=a&refresh_token=b")->status, 200);
  const std::string payload = R"({"access_token":"a","refresh_token":"b"})";
  EXPECT_EQ(check_desktop_auth_session(), payload);
  EXPECT_EQ(check_desktop_auth_session(), payload);
}

TEST_F(SignInTest, ClearDropsPayloadAndFileForBothReaders) {
  ASSERT_EQ(post("/api/auth/session", "{\"s\":2}")->status, 200);
  clear_desktop_auth_session();
  EXPECT_FALSE(check_desktop_auth_session());
  EXPECT_FALSE(commands::load_shared_session());
  EXPECT_EQ(get("/api/auth/session")->body, R"({"session":null})");
  // Clearing again, with nothing left, does nothing.
  clear_desktop_auth_session();
  EXPECT_FALSE(check_desktop_auth_session());
}

TEST_F(SignInTest, WorksWithoutHome) {
  ::unsetenv("HOME");
  ASSERT_EQ(post("/api/auth/session", "{\"s\":3}")->status, 200);
  EXPECT_EQ(check_desktop_auth_session(), "{\"s\":3}");
  clear_desktop_auth_session();
  EXPECT_FALSE(check_desktop_auth_session());
}

}  // namespace
}  // namespace tovira::hub::testing
