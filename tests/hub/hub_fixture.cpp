/*
 * SetUp makes a fresh temporary home, builds the hub from the derived fixture's limits(), starts
 * it on a system-chosen port and records that port. TearDown destroys the hub before the home it
 * runs in.
 */
#include "hub/hub_fixture.hpp"

namespace tovira::hub::testing {

void HubTest::SetUp() {
  home_.emplace();
  hub_.emplace(limits());
  const auto started = hub_->start(0);
  ASSERT_TRUE(started.ok()) << started.error();
  port_ = started.value().port;
  ASSERT_NE(port_, 0);
}

void HubTest::restart_hub() {
  ASSERT_TRUE(hub_->stop().ok());
  const auto started = hub_->start(0);
  ASSERT_TRUE(started.ok()) << started.error();
  port_ = started.value().port;
}

void HubTest::TearDown() {
  hub_.reset();
  home_.reset();
}

}  // namespace tovira::hub::testing
