#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "hub/hub.hpp"
#include "hub/hub_client.hpp"
#include "hub/server_limits.hpp"
#include "testing/files.hpp"
#include "testing/temporary_home.hpp"

namespace tovira::hub::testing {

using test_support::read_file;
using test_support::TemporaryHome;
using test_support::write_file;

// Every test gets a temporary HOME and a hub of its own, holding no tickets
// or payload, on a system-chosen port.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Default limits, but late connections are cut off sooner.
  virtual ServerLimits limits() const {
    ServerLimits limits;
    limits.poll_interval = std::chrono::milliseconds(50);
    return limits;
  }
  // Stops the hub and starts it again on a new system-chosen port.
  void restart_hub();

  std::optional<HttpReply> get(std::string_view target) { return request(port_, "GET", target); }
  std::optional<HttpReply> post(std::string_view target, std::string_view body = {}) {
    return request(port_, "POST", target, body);
  }

  std::optional<TemporaryHome> home_;
  // Built in SetUp, as it takes the limits of the derived fixture.
  std::optional<Hub> hub_;
  std::uint16_t port_ = 0;
};

}  // namespace tovira::hub::testing
