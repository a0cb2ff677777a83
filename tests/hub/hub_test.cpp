/*
 * Tests the Hub's lifecycle: its status record, starting on a default, chosen or system-chosen
 * port, starting while running, bind failures, stop and restart on the same port, stopping beside
 * a client that never reads, concurrent starts and stops, destruction, and two hubs side by side.
 * HubLifecycleTest holds a Hub that has not been started, so each test starts it itself.
 * PortHolder occupies a port so that a start on it must fail.
 */
#include "hub/hub.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hub/hub_client.hpp"
#include "hub/hub_fixture.hpp"
#include "support/unique_fd.hpp"
#include "testing/watchdog.hpp"

namespace tovira::hub::testing {
namespace {

// A listening socket on 0.0.0.0 with a system-chosen port, standing in for
// another program that holds the hub's port.
class PortHolder {
 public:
  // Binds port 0 on all interfaces so the system picks a free port, then getsockname reads back
  // which one. port_ stays 0 if any step fails, which the bind-failure test asserts against.
  PortHolder() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof address;
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::listen(fd_.get(), 4) == 0 &&
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  std::uint16_t port() const { return port_; }

 private:
  UniqueFd fd_;
  std::uint16_t port_ = 0;
};

// Default limits, as the program's hub has them.
class HubLifecycleTest : public ::testing::Test {
 protected:
  // home_ is declared before hub_, so the hub is built after the temporary home and destroyed
  // before it.
  TemporaryHome home_;
  Hub hub_;
};

TEST_F(HubLifecycleTest, StatusRecordHasItsKeysInOrder) {
  const auto status = hub_.status();
  ASSERT_TRUE(status.ok());
  const std::string text = to_json_text(status.value());
  // ordered_json keeps the keys in document order, so the vector shows the order in which the keys
  // were written.
  const auto parsed = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : parsed.items()) {
    keys.push_back(item.key());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"is_running", "port", "local_ip", "hub_url",
                                            "tickets_count"}));
  // No space anywhere means the record is written in compact form.
  EXPECT_EQ(text.find(' '), std::string::npos);
  const HubInfo& info = status.value();
  EXPECT_FALSE(info.is_running);
  EXPECT_EQ(info.port, kDefaultHubPort);
  EXPECT_EQ(info.hub_url, "http://" + info.local_ip + ":" + std::to_string(info.port));
}

TEST_F(HubLifecycleTest, PortZeroReportsThePortActuallyBound) {
  const auto started = hub_.start(0);
  ASSERT_TRUE(started.ok()) << started.error();
  const HubInfo& info = started.value();
  EXPECT_TRUE(info.is_running);
  ASSERT_NE(info.port, 0);
  EXPECT_TRUE(info.hub_url.ends_with(":" + std::to_string(info.port)));
  EXPECT_EQ(request(info.port, "GET", "/api/health")->status, 200);
}

TEST_F(HubLifecycleTest, StartWhileRunningChangesNothing) {
  const auto first = hub_.start(0);
  ASSERT_TRUE(first.ok());
  PortHolder other;
  // The port passed to the second start is held by another socket. The hub still answers with the
  // first port, so it never tried to bind again.
  const auto second = hub_.start(other.port());
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second.value().is_running);
  EXPECT_EQ(second.value().port, first.value().port);
}

TEST_F(HubLifecycleTest, BindFailureNamesTheAddressAndChangesNothing) {
  const auto first = hub_.start(0);
  ASSERT_TRUE(first.ok());
  const std::uint16_t previous = first.value().port;
  ASSERT_TRUE(hub_.stop().ok());

  PortHolder holder;
  ASSERT_NE(holder.port(), 0);
  const auto failed = hub_.start(holder.port());
  ASSERT_FALSE(failed.ok());
  // The error names the wildcard address with the port and the system's message for EADDRINUSE.
  EXPECT_EQ(failed.error(), "Failed to bind Local Hub on 0.0.0.0:" + std::to_string(holder.port()) +
                                ": Address already in use");
  const auto status = hub_.status();
  EXPECT_FALSE(status.value().is_running);
  // A failed start keeps the status from before: not running, with the port of the previous run.
  EXPECT_EQ(status.value().port, previous);
}

TEST_F(HubLifecycleTest, StopReportsStoppedAndClosesTheListener) {
  const auto started = hub_.start(0);
  ASSERT_TRUE(started.ok());
  const std::uint16_t port = started.value().port;
  LoopbackConnection idle(port);
  ASSERT_TRUE(idle.send("GET /api/health HTTP/1.1\r\n\r\n"));
  ASSERT_EQ(idle.read_reply()->status, 200);
  const auto stopped = hub_.stop();
  ASSERT_TRUE(stopped.ok());
  EXPECT_FALSE(stopped.value().is_running);
  EXPECT_EQ(stopped.value().port, port);
  // The serving thread closes the listener before the connections.
  EXPECT_TRUE(idle.closed_by_peer());
  EXPECT_FALSE(LoopbackConnection(port).connected());
  // A second stop changes nothing.
  EXPECT_FALSE(hub_.stop().value().is_running);
}

TEST_F(HubLifecycleTest, StopThenStartAtOnceOnTheSamePortSucceeds) {
  const auto started = hub_.start(0);
  ASSERT_TRUE(started.ok());
  const std::uint16_t port = started.value().port;
  // A connection that has been served leaves the port in TIME_WAIT too.
  ASSERT_EQ(request(port, "GET", "/api/health")->status, 200);
  // Each round stops the hub and binds the exact same port again at once; a health request
  // confirms that the new listener serves.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(hub_.stop().ok());
    const auto again = hub_.start(port);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE(again.value().is_running);
    EXPECT_EQ(again.value().port, port);
    EXPECT_EQ(request(port, "GET", "/api/health")->status, 200);
  }
}

TEST_F(HubLifecycleTest, StartAfterStopDoesNotWaitForAClientThatNeverReads) {
  // The write deadline is far beyond the test: only the short grace given to
  // answers at a stop lets the next start through.
  ServerLimits patient;
  patient.request_timeout = std::chrono::hours(1);
  patient.poll_interval = std::chrono::milliseconds(50);
  Hub hub(patient);
  const auto started = hub.start(0);
  ASSERT_TRUE(started.ok());
  const std::uint16_t port = started.value().port;
  // Far more than the socket buffers hold, so the answer is still being written.
  const std::string ticket = "\"" + std::string(200 * 1024, 't') + "\"";
  // 100 tickets of about 200 KiB make a listing of about 20 MB, so the write to the stalled client
  // is far from done when stop is called.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(request(port, "POST", "/api/tickets/dispatch", ticket)->status, 200);
  }
  LoopbackConnection stalled(port, 16 * 1024);
  ASSERT_TRUE(stalled.send("GET /api/tickets/pending HTTP/1.1\r\n\r\n"));
  ASSERT_FALSE(stalled.closed_by_peer());  // the answer has begun

  // Should the stop or the start wait for the write deadline, the client is
  // made to read after a while so that the test ends, and fails.
  test_support::Watchdog watchdog(std::chrono::seconds(60), [&] {
    stalled.read_until_closed(64 * 1024, std::chrono::milliseconds(0));
  });
  const auto stopping = std::chrono::steady_clock::now();
  const auto stopped = hub.stop();
  // Sampled as soon as stop() returns, so a rescue during the stop is told apart from one during
  // the start that follows.
  const bool rescued_before_stop_returned = watchdog.rescued();
  const auto again = hub.start(port);
  const auto elapsed = std::chrono::steady_clock::now() - stopping;
  watchdog.disarm();
  ASSERT_TRUE(stopped.ok());
  EXPECT_FALSE(stopped.value().is_running);
  EXPECT_FALSE(rescued_before_stop_returned);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again.value().is_running);
  EXPECT_FALSE(watchdog.rescued());
  EXPECT_EQ(request(port, "GET", "/api/health")->status, 200);
  std::cout << "start after stop beside a client that never reads took "
            << std::chrono::duration<double, std::milli>(elapsed).count() << " ms\n";
}

TEST_F(HubLifecycleTest, StartWithoutPortUsesTheDefault) {
  const auto started = hub_.start(std::nullopt);
  // The default port may be taken by another program, so the test is skipped rather than failed.
  if (!started.ok()) {
    GTEST_SKIP() << "port 4040 is taken on this machine: " << started.error();
  }
  EXPECT_EQ(started.value().port, 4040);
  EXPECT_TRUE(started.value().hub_url.ends_with(":4040"));
  EXPECT_EQ(request(4040, "GET", "/api/health")->status, 200);
}

TEST_F(HubLifecycleTest, ConcurrentStartsAndStopsLeaveOneConsistentHub) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 10; ++i) {
        // Thread t starts when (i + t) is even, so neighbouring threads are in opposite phases and
        // starts race with stops. Results are discarded; afterwards one more start must succeed
        // and serve.
        if ((i + t) % 2 == 0) {
          (void)hub_.start(0);
        } else {
          (void)hub_.stop();
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  const auto started = hub_.start(0);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(request(started.value().port, "GET", "/api/health")->status, 200);
}

TEST_F(HubLifecycleTest, DestroyingARunningHubClosesItsListenerAndConnections) {
  std::uint16_t port = 0;
  // The connection lives outside the block, so it outlives the hub and can observe what the hub's
  // destructor did.
  std::optional<LoopbackConnection> idle;
  {
    Hub hub;
    const auto started = hub.start(0);
    ASSERT_TRUE(started.ok());
    port = started.value().port;
    idle.emplace(port);
    ASSERT_TRUE(idle->send("GET /api/health HTTP/1.1\r\n\r\n"));
    ASSERT_EQ(idle->read_reply()->status, 200);
  }
  // The serving thread has been joined: nothing is left listening or open.
  EXPECT_FALSE(LoopbackConnection(port).connected());
  EXPECT_TRUE(idle->closed_by_peer());
}

TEST_F(HubLifecycleTest, TwoHubsHoldTheirOwnTicketsAndPayload) {
  Hub other;
  const auto first = hub_.start(0);
  const auto second = other.start(0);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  ASSERT_NE(first.value().port, second.value().port);
  ASSERT_EQ(request(first.value().port, "POST", "/api/tickets/dispatch", "[1]")->status, 200);
  EXPECT_EQ(request(first.value().port, "GET", "/api/tickets/pending")->body, "[[1]]");
  EXPECT_EQ(request(second.value().port, "GET", "/api/tickets/pending")->body, "[]");
  EXPECT_EQ(hub_.status().value().tickets_count, 1u);
  EXPECT_EQ(other.status().value().tickets_count, 0u);

  // The file is shared, the payload held in memory is not.
  ASSERT_EQ(request(first.value().port, "POST", "/api/auth/session", "{\"a\":1}")->status, 200);
  write_file(home_.session_file(), "{\"file\":1}");
  // hub_ holds the payload posted to it in memory and reports that instead of the file's content.
  EXPECT_EQ(hub_.check_desktop_auth_session(), "{\"a\":1}");
  // other received no payload, so it reports the content of the session file in the shared
  // temporary home.
  EXPECT_EQ(other.check_desktop_auth_session(), "{\"file\":1}");

  ASSERT_TRUE(other.stop().ok());
  // Stopping one hub leaves the other serving.
  EXPECT_EQ(request(first.value().port, "GET", "/api/health")->status, 200);
}

}  // namespace
}  // namespace tovira::hub::testing
