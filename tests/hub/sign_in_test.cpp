/*
 * These tests cover the in-process side of sign-in: Hub::check_desktop_auth_session,
 * clear_desktop_auth_session, the shared-session loader, and a SignInPayload of its own. A payload
 * held in memory takes precedence over the session file, and reading it does not consume it.
 * Clearing drops both the payload and the file, and clearing again changes nothing. A separate
 * SignInPayload keeps its own value in memory and shares only the file with the hub.
 */
#include "hub/sign_in.hpp"

#include <gtest/gtest.h>

#include "hub/hub_fixture.hpp"
#include "hub/shared_session.hpp"

namespace tovira::hub::testing {
namespace {

class SignInTest : public HubTest {};

TEST_F(SignInTest, NothingWithoutPayloadOrFile) {
  EXPECT_FALSE(hub_->check_desktop_auth_session());
}

TEST_F(SignInTest, ReadsTheFileTrimmedWhenNoPayloadIsHeld) {
  // The leading newline and spaces and the trailing space and newline are stripped from the file's
  // text.
  write_file(home_->session_file(), "\n  {\"t\":\"x\"} \n");
  EXPECT_EQ(hub_->check_desktop_auth_session(), "{\"t\":\"x\"}");
}

TEST_F(SignInTest, ReadingDoesNotConsumeThePayload) {
  ASSERT_EQ(get("/auth/callback?access_token=a&refresh_token=b")->status, 200);
  const std::string payload = R"({"access_token":"a","refresh_token":"b"})";
  EXPECT_EQ(hub_->check_desktop_auth_session(), payload);
  EXPECT_EQ(hub_->check_desktop_auth_session(), payload);
}

TEST_F(SignInTest, ClearDropsPayloadAndFileForBothReaders) {
  ASSERT_EQ(post("/api/auth/session", "{\"s\":2}")->status, 200);
  hub_->clear_desktop_auth_session();
  EXPECT_FALSE(hub_->check_desktop_auth_session());
  // The file reader agrees with the hub after clearing, so the file is gone as well as the
  // payload.
  EXPECT_FALSE(load_shared_session());
  EXPECT_EQ(get("/api/auth/session")->body, R"({"session":null})");
  // Clearing again, with nothing left, does nothing.
  hub_->clear_desktop_auth_session();
  EXPECT_FALSE(hub_->check_desktop_auth_session());
}

// HOME is removed after the fixture set up home_. Storing, reading and clearing still behave as
// they do with it.
TEST_F(SignInTest, WorksWithoutHome) {
  ::unsetenv("HOME");
  ASSERT_EQ(post("/api/auth/session", "{\"s\":3}")->status, 200);
  EXPECT_EQ(hub_->check_desktop_auth_session(), "{\"s\":3}");
  hub_->clear_desktop_auth_session();
  EXPECT_FALSE(hub_->check_desktop_auth_session());
}

TEST_F(SignInTest, AHolderOfItsOwnSharesOnlyTheFile) {
  SignInPayload own;
  own.keep_and_save("{\"k\":1}");
  EXPECT_EQ(own.check(), "{\"k\":1}");
  // keep_and_save writes the same bytes the holder keeps in memory.
  EXPECT_EQ(read_file(home_->session_file()), "{\"k\":1}");
  // The hub holds no payload of its own, so it reads the file.
  EXPECT_EQ(hub_->check_desktop_auth_session(), "{\"k\":1}");
  // From here the hub holds {"hub":1} in memory while the file holds {"file":1}. Each holder
  // answers from its own memory rather than from the file.
  ASSERT_EQ(post("/api/auth/session", "{\"hub\":1}")->status, 200);
  write_file(home_->session_file(), "{\"file\":1}");
  EXPECT_EQ(own.check(), "{\"k\":1}");
  own.clear();
  EXPECT_FALSE(own.check());
  // Clearing the separate holder leaves the hub's in-memory payload untouched.
  EXPECT_EQ(hub_->check_desktop_auth_session(), "{\"hub\":1}");
}

}  // namespace
}  // namespace tovira::hub::testing
