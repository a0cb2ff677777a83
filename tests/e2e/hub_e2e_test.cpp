// The embedded hub as the running program starts it: reached over HTTP on
// loopback and through the hub commands from the main window's page.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "e2e/support/own_network.hpp"
#include "e2e/support/shell_fixture.hpp"
#include "hub/hub_client.hpp"

namespace tovira::e2e {
namespace {

using hub::testing::request;

// The port the program's hub is expected on at start-up and when started with no port.
// HubPortTakenTest binds it first to force the failing start.
constexpr std::uint16_t kHubPort = 4040;

// A port nobody listens on right now: bound by the system, then released.
std::uint16_t free_port() {
  // Binding to port 0 lets the system choose a port, and getsockname reads back the number it
  // chose.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The hub starts after the main window exists, so the first probes may find
// nothing listening yet.
std::optional<hub::testing::HttpReply> health_when_up(std::uint16_t port) {
  // Polls up to 300 times, 100 ms apart, which is about 30 seconds, and returns the first reply of
  // any status.
  for (int i = 0; i < 300; ++i) {
    if (auto reply = request(port, "GET", "/api/health"))
      return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// Checks a successful hub command outcome. The value object must have exactly these five keys in
// this order. Its running flag, port, URL and ticket count must match the arguments.
void expect_hub_info(const Json& outcome, bool running, std::uint16_t port, int tickets) {
  SCOPED_TRACE(outcome.dump());
  ASSERT_EQ(outcome.value("ok", false), true);
  const Json& info = outcome.at("value");
  std::vector<std::string> keys;
  for (const auto& [key, _] : info.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"is_running", "port", "local_ip", "hub_url",
                                            "tickets_count"}));
  // The fallbacks are chosen to fail the checks: !running when is_running is missing, 0 for the
  // port and -1 for the ticket count.
  EXPECT_EQ(info.value("is_running", !running), running);
  EXPECT_EQ(info.value("port", 0), port);
  const std::string ip = info.value("local_ip", "");
  // The LAN address is only predictable inside the tests' own network namespace. Elsewhere only
  // its use inside hub_url is checked.
  if (in_own_network()) {
    EXPECT_EQ(ip, "127.0.0.1") << "without a route the LAN address falls back to loopback";
  }
  EXPECT_EQ(info.value("hub_url", ""), "http://" + ip + ":" + std::to_string(port));
  EXPECT_EQ(info.value("tickets_count", -1), tickets);
}

using HubE2eTest = ShellTest;

TEST_F(HubE2eTest, HubAnswersOn4040AfterStartUp) {
  const auto health = health_when_up(kHubPort);
  ASSERT_TRUE(health.has_value()) << "nothing answered on port 4040";
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, R"({"status":"ok","role":"desktop_hub","tickets_count":0})");
  expect_hub_info(call("get_embedded_hub_status"), true, kHubPort, 0);
}

TEST_F(HubE2eTest, TicketsPostedByAStationReachThePage) {
  ASSERT_TRUE(health_when_up(kHubPort).has_value());
  const std::string ticket = R"({"id":7,"table":"12","items":[{"qty":2,"name":"Margherita"}]})";
  // One dispatched ticket raises tickets_count to 1. The page then sees it verbatim inside an
  // array, and clear brings the count back to 0.
  ASSERT_TRUE(request(kHubPort, "POST", "/api/tickets/dispatch", ticket).has_value());
  expect_hub_info(call("get_embedded_hub_status"), true, kHubPort, 1);
  // The page lists them with a cross-origin fetch, as a kitchen screen does.
  const auto listed =
      run("const r = await fetch('http://127.0.0.1:4040/api/tickets/pending');\n"
          "return {status: r.status, body: await r.text()};");
  EXPECT_EQ(listed.value("status", 0), 200);
  EXPECT_EQ(listed.value("body", ""), "[" + ticket + "]");
  ASSERT_TRUE(request(kHubPort, "POST", "/api/tickets/clear").has_value());
  expect_hub_info(call("get_embedded_hub_status"), true, kHubPort, 0);
}

TEST_F(HubE2eTest, StartStopAndRestartOnAnotherPort) {
  ASSERT_TRUE(health_when_up(kHubPort).has_value());
  const std::uint16_t other = free_port();
  // Sent in one batch so the outcomes come back in order: a start while running, a stop, a status
  // read, then a start on a port just found free.
  const auto outcomes = calls({
      {"start_embedded_hub", R"({"port":4999})"},
      {"stop_embedded_hub", "{}"},
      {"get_embedded_hub_status", "{}"},
      {"start_embedded_hub", R"({"port":)" + std::to_string(other) + "}"},
  });
  {
    SCOPED_TRACE("start while running keeps the running hub");
    // Starting while running keeps the hub on 4040 and ignores the requested 4999.
    expect_hub_info(outcomes[0], true, kHubPort, 0);
  }
  {
    SCOPED_TRACE("stop reports stopped at once");
    // After stop, both the stop's own outcome and the status keep reporting the last port, 4040,
    // with is_running false.
    expect_hub_info(outcomes[1], false, kHubPort, 0);
    expect_hub_info(outcomes[2], false, kHubPort, 0);
  }
  {
    SCOPED_TRACE("start on another port");
    expect_hub_info(outcomes[3], true, other, 0);
  }
  const auto health = health_when_up(other);
  ASSERT_TRUE(health.has_value());
  EXPECT_EQ(health->status, 200);
  expect_hub_info(call("stop_embedded_hub"), false, other, 0);
}

TEST_F(HubE2eTest, BrowserSignInReachesThePageAndTheSharedFile) {
  ASSERT_TRUE(health_when_up(kHubPort).has_value());
  // The tokens come back exactly as given in the query: R%2B1 stays percent-encoded, and
  // access_token is listed before refresh_token although the query has them the other way round.
  const auto page =
      request(kHubPort, "GET", "/auth/callback?state=x&refresh_token=R%2B1&access_token=A.b-c");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->status, 200);
  const std::string payload = R"({"access_token":"A.b-c","refresh_token":"R%2B1"})";
  expect_cases({
      {{"check_desktop_auth_session", "{}"}, Expected::resolves(payload)},
      {{"check_desktop_auth_session", "{}"}, Expected::resolves(payload)},
  });
  // The shared session file holds exactly that payload, with nothing added.
  std::ifstream file(home_.session_file());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), payload);

  EXPECT_EQ(call("clear_desktop_auth_session"), Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_FALSE(std::filesystem::exists(home_.session_file()));
  // After clear, the hub's own session endpoint reports null as well.
  const auto session = request(kHubPort, "GET", "/api/auth/session");
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->body, R"({"session":null})");
  EXPECT_EQ(call("check_desktop_auth_session"), Json::parse(R"({"ok":true,"value":null})"));
}

// Holds 127.0.0.1:4040 before the program starts.
class HubPortTakenTest : public ShellTest {
 protected:
  // Autostart is off so the port can be taken before the program starts.
  HubPortTakenTest() { autostart_ = false; }
  ~HubPortTakenTest() override {
    if (blocker_ >= 0)
      ::close(blocker_);
  }
  bool take_hub_port() {
    blocker_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Earlier hubs in this network may have left connections in TIME_WAIT.
    const int one = 1;
    ::setsockopt(blocker_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kHubPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(blocker_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(blocker_, 8) == 0;
  }
  // The listening socket that holds the port for the test's lifetime; -1 until take_hub_port runs,
  // and closed by the destructor.
  int blocker_ = -1;
};

TEST_F(HubPortTakenTest, ProgramStartsWithoutAHubAndCanStartOneElsewhere) {
  if (!take_hub_port())
    GTEST_SKIP() << "port 4040 is already taken on this machine";
  start_shell();
  EXPECT_TRUE(shell_->running());
  const std::uint16_t other = free_port();
  const auto outcomes = calls({
      {"get_embedded_hub_status", "{}"},
      {"start_embedded_hub", "{}"},
      {"start_embedded_hub", R"({"port":)" + std::to_string(other) + "}"},
  });
  expect_hub_info(outcomes[0], false, kHubPort, 0);
  expect_outcome(outcomes[1],
                 Expected::rejects_starting("Failed to bind Local Hub on 0.0.0.0:4040: "));
  // A start on a free port still succeeds after that failure.
  expect_hub_info(outcomes[2], true, other, 0);
  const auto health = health_when_up(other);
  ASSERT_TRUE(health.has_value());
  EXPECT_EQ(health->status, 200);
}

}  // namespace
}  // namespace tovira::e2e
