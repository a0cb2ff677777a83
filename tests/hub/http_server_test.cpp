/*
 * Drives the hub's HTTP server over real loopback sockets and checks how it frames requests,
 * applies limits and deadlines, caps connections and treats open connections when stopped. Most
 * tests use the fixture's hub: tickets are posted to /api/tickets/dispatch and read back from
 * /api/tickets/pending. The last group builds an HttpServer with a handler of its own and runs it
 * on a ServingThread. Each fixture overrides limits(), which HubTest::SetUp reads before it builds
 * the hub, to shorten request_timeout or change max_connections. Answers are read through
 * LoopbackConnection, which frames them by Content-Length.
 */
#include "hub/http_server.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hub/hub_client.hpp"
#include "hub/hub_fixture.hpp"
#include "hub/ticket_relay.hpp"
#include "testing/watchdog.hpp"

namespace tovira::hub::testing {
namespace {

using namespace std::chrono_literals;

// A complete request with a Host header and no Connection header, so under HTTP/1.1 the connection
// stays open after its answer and can be reused.
const std::string kHealth = "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n";

// Short deadlines so cut-offs happen quickly; nothing here asserts a time.
class HttpServerTest : public HubTest {
 protected:
  // SetUp reads this before the hub is built, so the 300 ms deadline applies to every test of this
  // fixture; tests that sleep scale their pauses from limits().request_timeout.
  ServerLimits limits() const override {
    ServerLimits limits = HubTest::limits();
    limits.request_timeout = 300ms;
    return limits;
  }
};

TEST_F(HttpServerTest, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.send(kHealth));
  ASSERT_EQ(connection.read_reply()->status, 200);
  // Three requests in one write. The first is framed by Content-Length 3. The second is chunked: a
  // 2-byte chunk "[2", a 1-byte chunk "]", then the zero chunk, giving "[2]". The third is a GET
  // with no body.
  ASSERT_TRUE(connection.send(
      "POST /api/tickets/dispatch HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\n[1]"
      "POST /api/tickets/dispatch HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
      "2\r\n[2\r\n1\r\n]\r\n0\r\n\r\n"
      "GET /api/tickets/pending HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(connection.read_reply()->status, 200);
  EXPECT_EQ(connection.read_reply()->status, 200);
  // The third answer lists both tickets in arrival order, so each body was cut from the shared
  // byte stream without taking bytes of the next request.
  EXPECT_EQ(connection.read_reply()->body, "[[1],[2]]");
}

// One row of the persistence table: the raw request, the Connection header the answer must carry
// (nullopt when it must carry none), and whether a second request on the same socket must still be
// answered.
struct KeepAliveCase {
  std::string request;
  std::optional<std::string> connection_header;
  bool stays_open;
};

TEST_F(HttpServerTest, ConnectionPersistenceFollowsTheRequest) {
  // HTTP/1.1 stays open by default and names nothing. An explicit close, or a bare HTTP/1.0
  // request, ends the connection and the answer says "close". HTTP/1.0 asking for keep-alive gets
  // it echoed and stays open. None of these rows sends a Host header.
  const std::vector<KeepAliveCase> cases = {
      {"GET /api/health HTTP/1.1\r\n\r\n", std::nullopt, true},
      {"GET /api/health HTTP/1.1\r\nConnection: close\r\n\r\n", "close", false},
      {"GET /api/health HTTP/1.0\r\n\r\n", "close", false},
      {"GET /api/health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "keep-alive", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    LoopbackConnection connection(port_);
    ASSERT_TRUE(connection.send(c.request));
    const auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // Comparing the optionals also checks that no Connection header at all is sent when the row
    // expects nullopt.
    EXPECT_EQ(reply->header("Connection"), c.connection_header);
    if (c.stays_open) {
      ASSERT_TRUE(connection.send(kHealth));
      EXPECT_EQ(connection.read_reply()->status, 200);
    } else {
      EXPECT_TRUE(connection.closed_by_peer());
    }
  }
}

TEST_F(HttpServerTest, ExpectContinueGetsTheInterimAnswerBeforeTheBody) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(
      connection.send("POST /api/tickets/dispatch HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                      "Content-Length: 7\r\n\r\n"));
  // read_reply reads no body for a status below 200, so the interim 100 answer is taken alone
  // before the body is sent.
  const auto interim = connection.read_reply();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  ASSERT_TRUE(connection.send("{\"a\":1}"));
  const auto reply = connection.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // The 7-byte body sent after the interim answer is what was stored as the ticket.
  EXPECT_EQ(*hub_->tickets().pending_listing(), "[{\"a\":1}]");
}

TEST_F(HttpServerTest, BodyOfExactlyTheLimitIsAccepted) {
  // With a limit of L the JSON string is 1 + (L - 2) + 1 = L bytes, exactly at the limit.
  const std::string ticket = "\"" + std::string(kMaxRequestBody - 2, 'a') + "\"";
  const auto reply = post("/api/tickets/dispatch", ticket);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(hub_->tickets().count(), 1u);
}

TEST_F(HttpServerTest, OversizedBodyIsRefusedAndNotStored) {
  // Each entry is a head only, sent with no body bytes: a Content-Length one over the limit, a
  // chunked body whose first chunk size is one over, and a session post with a huge length that
  // also asks for 100-continue. The refusal must come from the declared size alone.
  const std::vector<std::string> heads = {
      "POST /api/tickets/dispatch HTTP/1.1\r\nContent-Length: " +
          std::to_string(kMaxRequestBody + 1) + "\r\n\r\n",
      "POST /api/tickets/dispatch HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
          [] {
            char size[32];
            // Chunk sizes are hexadecimal: a limit of 4096 would give "1001\r\n" (4097). The
            // snprintf output includes the chunk-size CRLF.
            std::snprintf(size, sizeof size, "%zx\r\n", kMaxRequestBody + 1);
            return std::string(size);
          }(),
      "POST /api/auth/session HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 99999999\r\n"
      "\r\n",
  };
  for (const auto& head : heads) {
    SCOPED_TRACE(head);
    LoopbackConnection connection(port_);
    ASSERT_TRUE(connection.send(head));
    const auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    // rfind with start position 0 can only match at offset 0, so this checks that the body begins
    // with the failure JSON prefix.
    EXPECT_EQ(reply->body.rfind(R"({"success":false,"error":")", 0), 0u);
    EXPECT_TRUE(connection.closed_by_peer());
  }
  EXPECT_EQ(hub_->tickets().count(), 0u);
  // The refused session post must not have stored a payload, so the session route still reports
  // null.
  EXPECT_EQ(get("/api/auth/session")->body, R"({"session":null})");
}

// Default deadlines, so large transfers have time to finish.
class DefaultLimitsTest : public HubTest {};

TEST_F(DefaultLimitsTest, RefusalReachesAClientThatSendsItsWholeBody) {
  LoopbackConnection connection(port_);
  // Larger than the socket buffers, so the send only completes if the server reads.
  const std::string body(16 * kMaxRequestBody, 'x');
  // The server refuses after the head and reads the rest away, so the whole
  // send completes and the answer is not lost to a reset.
  ASSERT_TRUE(connection.send("POST /api/tickets/dispatch HTTP/1.1\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body));
  const auto reply = connection.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 413);
  EXPECT_EQ(hub_->tickets().count(), 0u);
}

// The padding alone is kMaxRequestHeader bytes, so the head is over the limit wherever the count
// starts. The server answers 431 and closes.
TEST_F(HttpServerTest, OversizedHeaderIsRefused) {
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.send(
      "GET /api/health HTTP/1.1\r\nX-Pad: " + std::string(kMaxRequestHeader, 'p') + "\r\n\r\n"));
  const auto reply = connection.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 431);
  EXPECT_TRUE(connection.closed_by_peer());
}

TEST_F(HttpServerTest, MalformedRequestsGet400AndReachNoRoute) {
  // Each request breaks the grammar at a different point: no parts in the request line, an invalid
  // method character, no version, a header line without a colon, a non-numeric Content-Length, two
  // conflicting lengths, and a chunk size that is not hex.
  const std::vector<std::string> malformed = {
      "GARBAGE\r\n\r\n",
      "G@T /api/health HTTP/1.1\r\n\r\n",
      "GET /api/health\r\n\r\n",
      "GET /api/health HTTP/1.1\r\nNo colon here\r\n\r\n",
      "POST /api/tickets/dispatch HTTP/1.1\r\nContent-Length: 3x\r\n\r\n[1]",
      "POST /api/tickets/dispatch HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n[1]",
      "POST /api/tickets/dispatch HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n[1]\r\n",
  };
  for (const auto& text : malformed) {
    SCOPED_TRACE(text);
    LoopbackConnection connection(port_);
    ASSERT_TRUE(connection.send(text));
    const auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    EXPECT_TRUE(connection.closed_by_peer());
  }
  // No malformed request may reach the dispatch route, so the store is still empty.
  EXPECT_EQ(hub_->tickets().count(), 0u);
}

TEST_F(HttpServerTest, SilentClientIsCutOff) {
  // The client sends nothing. closed_by_peer blocks in recv until the server drops it after the
  // 300 ms deadline. Running out the 60 s guard would count as not closed.
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.connected());
  EXPECT_TRUE(connection.closed_by_peer());
}

TEST_F(HttpServerTest, TricklingClientIsCutOffByTheWholeRequestDeadline) {
  LoopbackConnection connection(port_);
  // Each byte comes well within the deadline; the request as a whole does not.
  const std::string text = "GET /api/health HTTP/1.1\r\nX-Slow: " + std::string(40, 's');
  for (char byte : text) {
    // Sending fails once the server has closed the socket; the loop then stops early instead of
    // writing into a dead connection.
    if (!connection.send(std::string_view(&byte, 1))) {
      break;
    }
    std::this_thread::sleep_for(limits().request_timeout / 6);
  }
  EXPECT_TRUE(connection.closed_by_peer());
  // Cutting off one client leaves the server serving new connections.
  EXPECT_EQ(get("/api/health")->status, 200);
}

// One connection is idle after a full answer; the other holds half a request line. stop() must
// close both and the listener, so a fresh connect is refused and connected() is false.
TEST_F(HttpServerTest, StopClosesEveryAcceptedConnection) {
  LoopbackConnection served(port_);
  ASSERT_TRUE(served.send(kHealth));
  ASSERT_EQ(served.read_reply()->status, 200);
  LoopbackConnection partial(port_);
  ASSERT_TRUE(partial.send("GET /api/hea"));
  ASSERT_TRUE(hub_->stop().ok());
  EXPECT_TRUE(served.closed_by_peer());
  EXPECT_TRUE(partial.closed_by_peer());
  EXPECT_FALSE(LoopbackConnection(port_).connected());
}

TEST_F(DefaultLimitsTest, StopStillFinishesAnAnswerBeingWrittenToAPromptReader) {
  // With a small receive buffer the answer is known to be under way once its
  // first byte is in; a client that then reads at once gets all of it within
  // the short grace a stop leaves.
  constexpr std::size_t kTickets = 10;
  // Each ticket is 200 KiB plus two quotes, so ten of them make a listing of about 2 MB, far more
  // than the 16 KiB receive buffer set below.
  const std::string ticket = "\"" + std::string(200 * 1024, 't') + "\"";
  for (std::size_t i = 0; i < kTickets; ++i) {
    ASSERT_EQ(post("/api/tickets/dispatch", ticket)->status, 200);
  }
  LoopbackConnection connection(port_, 16 * 1024);
  ASSERT_TRUE(connection.send("GET /api/tickets/pending HTTP/1.1\r\n\r\n"));
  // closed_by_peer blocks until one byte arrives and keeps it in pending_, so it proves the answer
  // has begun before stop() without losing that byte.
  ASSERT_FALSE(connection.closed_by_peer());
  ASSERT_TRUE(hub_->stop().ok());
  const auto reply = connection.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // The listing is "[" plus the tickets joined by commas plus "]": for n tickets of t bytes that
  // is n*t + (n - 1) + 2 = n*(t + 1) + 1.
  EXPECT_EQ(reply->body.size(), kTickets * (ticket.size() + 1) + 1);
  EXPECT_TRUE(connection.closed_by_peer());
}

// Long deadlines, so only the number of connections matters.
class CrowdedServerTest : public HubTest {
 protected:
  ServerLimits limits() const override {
    ServerLimits limits = HubTest::limits();
    // 600 leaves room for the 500 idle connections plus the health request, so the cap never comes
    // into play here.
    limits.max_connections = 600;
    return limits;
  }
};

TEST_F(CrowdedServerTest, HealthIsAnsweredBesideFiveHundredIdleConnections) {
  // 500 client sockets plus the server's 500 accepted ones share this process, so over 1000
  // descriptors are needed. The soft limit is raised to the hard limit when that reaches 1100.
  // Return values are ignored; a shortfall shows up as a connection that fails to connect.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 1100 && files.rlim_max >= 1100) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  std::vector<LoopbackConnection> idle;
  idle.reserve(500);
  for (int i = 0; i < 500; ++i) {
    idle.emplace_back(port_);
    ASSERT_TRUE(idle.back().connected()) << i;
  }
  // A few of them have started a request and stalled.
  for (int i = 0; i < 500; i += 50) {
    // Every 50th connection, ten in all, promises 10 body bytes and sends one, leaving the server
    // waiting on a body.
    ASSERT_TRUE(idle[i].send("POST /api/tickets/dispatch HTTP/1.1\r\nContent-Length: 10\r\n\r\n["));
  }
  const auto started = std::chrono::steady_clock::now();
  const auto reply = get("/api/health");
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // The time is only printed; nothing asserts it.
  std::cout << "health beside 500 idle connections answered in "
            << std::chrono::duration<double, std::milli>(elapsed).count() << " ms\n";
}

class CappedServerTest : public HubTest {
 protected:
  ServerLimits limits() const override {
    ServerLimits limits = HubTest::limits();
    // A cap of four, so the fifth connection forces the cap rule to choose.
    limits.max_connections = 4;
    return limits;
  }
};

// held[0] connected and was served first, so it is the oldest idle connection. Accepting the fifth
// must close held[0] while held[1] is still answered.
TEST_F(CappedServerTest, AtTheCapTheOldestIdleConnectionMakesWay) {
  std::vector<LoopbackConnection> held;
  for (int i = 0; i < 4; ++i) {
    held.emplace_back(port_);
  }
  // Once the first four are served, all of them are accepted and idle.
  for (auto& connection : held) {
    ASSERT_TRUE(connection.send(kHealth));
    ASSERT_EQ(connection.read_reply()->status, 200);
  }
  LoopbackConnection extra(port_);
  ASSERT_TRUE(extra.send(kHealth));
  const auto reply = extra.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(held[0].closed_by_peer());
  ASSERT_TRUE(held[1].send(kHealth));
  const auto kept = held[1].read_reply();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 200);
}

// All four connections are part-way through a request, so none can be closed to make room. The
// newcomer is closed at once, and the four still finish normally.
TEST_F(CappedServerTest, AtTheCapWithEveryConnectionBusyTheNewcomerIsRefused) {
  std::vector<LoopbackConnection> held;
  for (int i = 0; i < 4; ++i) {
    held.emplace_back(port_);
  }
  // Each has sent a header and is known to be read: its body is awaited.
  for (auto& connection : held) {
    ASSERT_TRUE(
        connection.send("POST /api/tickets/dispatch HTTP/1.1\r\nContent-Length: 7\r\n"
                        "Expect: 100-continue\r\n\r\n"));
    // Receiving 100 proves the server has read this head, so the connection counts as busy before
    // the fifth one arrives.
    const auto interim = connection.read_reply();
    ASSERT_TRUE(interim);
    ASSERT_EQ(interim->status, 100);
  }
  LoopbackConnection extra(port_);
  EXPECT_TRUE(extra.closed_by_peer());
  for (auto& connection : held) {
    ASSERT_TRUE(connection.send("{\"a\":1}"));
    const auto reply = connection.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
  }
}

// A listing several times larger than the socket buffers, and the text it
// must be.
std::string post_large_listing(std::uint16_t port) {
  const std::string ticket = "\"" + std::string(200 * 1024, 't') + "\"";
  std::string listing = "[";
  for (std::size_t i = 0; i < 30; ++i) {
    // An empty result signals a failed post, because a built listing always holds at least the
    // brackets.
    if (request(port, "POST", "/api/tickets/dispatch", ticket)->status != 200) {
      return {};
    }
    // The separator goes before every ticket but the first, matching the listing's own comma
    // joining.
    listing += (i == 0 ? "" : ",") + ticket;
  }
  return listing + "]";
}

// The listing is 30 tickets of 204802 bytes plus 31 separators and brackets, about 6.1 MB. Reading
// at most 32 KiB after each 2 ms pause takes at least about 190 reads, so the transfer lasts
// longer than the 300 ms deadline. The server must keep writing while the reader makes progress.
TEST_F(HttpServerTest, SlowReaderGetsTheWholeListingAndAStalledOneIsCutOff) {
  const std::string listing = post_large_listing(port_);
  ASSERT_FALSE(listing.empty());
  const std::string ask = "GET /api/tickets/pending HTTP/1.1\r\nConnection: close\r\n\r\n";

  // Reads far longer in all than the deadline, but never pauses near it.
  LoopbackConnection slow(port_, 16 * 1024);
  ASSERT_TRUE(slow.send(ask));
  const std::string answer = slow.read_until_closed(32 * 1024, 2ms);
  const auto body_at = answer.find("\r\n\r\n");
  ASSERT_NE(body_at, std::string::npos);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n"));
  // The +4 skips the blank line's CRLFCRLF; everything after it is the body, read until the server
  // closed.
  const std::string_view body = std::string_view(answer).substr(body_at + 4);
  EXPECT_EQ(body.size(), listing.size());
  EXPECT_TRUE(body == listing);

  LoopbackConnection stalled(port_, 16 * 1024);
  ASSERT_TRUE(stalled.send(ask));
  // The stalled client reads nothing for 1.5 s, five deadlines. The server must give up the write
  // and close, so draining afterwards yields a truncated answer that still starts with the status
  // line.
  std::this_thread::sleep_for(limits().request_timeout * 5);
  const std::string cut = stalled.read_until_closed(256 * 1024, 0ms);
  EXPECT_TRUE(cut.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_LT(cut.size(), listing.size());
}

// A server of the test's own, with its own handler, and the thread serving
// it; a test that ends early still stops and joins it.
class ServingThread {
 public:
  // The thread starts run() as soon as it is constructed. server_ is declared before thread_, so
  // it is bound by then.
  explicit ServingThread(HttpServer& server)
      : server_(server), thread_([&server] { server.run(); }) {}
  ServingThread(const ServingThread&) = delete;
  ServingThread& operator=(const ServingThread&) = delete;
  // joinable() is false after join(), so stop() and join() run here only when the test ended
  // without joining, for example on a failed ASSERT.
  ~ServingThread() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  // Waits for run() to return.
  void join() { thread_.join(); }

 private:
  HttpServer& server_;
  std::thread thread_;
};

// The same short poll interval HubTest::limits uses, with every other limit left at its default.
ServerLimits quick_limits() {
  ServerLimits limits;
  limits.poll_interval = 50ms;
  return limits;
}

// Answers with the raw request target as a JSON string and leaves the status at its default, which
// the test expects to be 200.
HubAnswer echo_target(HubRequest request) {
  HubAnswer answer;
  answer.body = "\"" + std::string(request.target) + "\"";
  return answer;
}

TEST(HttpServerHandlerTest, EveryRequestGoesToTheGivenHandler) {
  auto server = HttpServer::listen(0, quick_limits(), echo_target);
  ASSERT_TRUE(server.ok()) << server.error();
  ServingThread serving(server.value());
  const auto reply = request(server.value().port(), "GET", "/any/path?x=1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "\"/any/path?x=1\"");
}

TEST(HttpServerHandlerTest, AHandlerThatThrowsIsAnsweredWith500) {
  auto server = HttpServer::listen(
      0, quick_limits(), [](HubRequest) -> HubAnswer { throw std::runtime_error("no answer"); });
  ASSERT_TRUE(server.ok());
  ServingThread serving(server.value());
  const auto reply = request(server.value().port(), "GET", "/api/health");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(reply->body, R"({"success":false,"error":"Internal error"})");
  // A second request also gets 500, so one throwing handler does not stop the server from serving.
  EXPECT_EQ(request(server.value().port(), "GET", "/api/health")->status, 500);
}

TEST(HttpServerHandlerTest, StopReturnsWhileAHandlerRunsAndItsAnswerStillGoesOut) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  // Holds the serving thread until the test releases it; should that take a
  // minute (a stop that waits for the serving thread), the answer says so.
  auto server = HttpServer::listen(0, quick_limits(), [&](HubRequest) {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    HubAnswer answer;
    answer.body =
        changed.wait_for(lock, 60s, [&] { return released; }) ? "\"released\"" : "\"timed out\"";
    return answer;
  });
  ASSERT_TRUE(server.ok());
  const std::uint16_t port = server.value().port();
  ServingThread serving(server.value());
  LoopbackConnection connection(port);
  ASSERT_TRUE(connection.send(kHealth));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return entered; }));
  }
  // The handler is blocked at this point; stop() must return without waiting for it.
  server.value().stop();
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  const auto reply = connection.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "\"released\"");
  // Kept alive by the request, but closed once its answer was out.
  EXPECT_TRUE(connection.closed_by_peer());
  // run() returns only after the held answer has gone out; after that the listener is closed, so a
  // new connect fails.
  serving.join();
  EXPECT_FALSE(LoopbackConnection(port).connected());
}

TEST(HttpServerHandlerTest, AStopBeforeRunEndsThatRunAsSoonAsItBegins) {
  auto server = HttpServer::listen(0, quick_limits(), echo_target);
  ASSERT_TRUE(server.ok());
  const std::uint16_t port = server.value().port();
  // stop() comes before run() is ever entered; run() must still see it and return at once.
  server.value().stop();
  // Should the early stop be lost, a second one made after a minute ends
  // the run, and the test fails.
  test_support::Watchdog watchdog(60s, [&] { server.value().stop(); });
  server.value().run();
  watchdog.disarm();
  // rescued() is true only if the watchdog had to issue the second stop.
  EXPECT_FALSE(watchdog.rescued());
  EXPECT_FALSE(LoopbackConnection(port).connected());
}

}  // namespace
}  // namespace tovira::hub::testing
