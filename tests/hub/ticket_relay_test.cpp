/*
 * These tests cover the ticket relay through its HTTP routes and through a TicketRelay of its own.
 * A dispatch stores each body that is exactly one JSON value, byte for byte, in arrival order. The
 * pending listing joins the stored bodies into a JSON array, and the hub keeps at most the newest
 * hundred. pending_listing hands out one cached listing until the tickets change. Clear empties
 * the list, and stored tickets survive a hub restart. A separate relay keeps a list of its own
 * that the hub never sees.
 */
#include "hub/ticket_relay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/hub_fixture.hpp"

namespace tovira::hub::testing {
namespace {

const std::string kSuccess = R"({"success":true})";

class TicketRelayTest : public HubTest {
 protected:
  // Lists the pending tickets through the HTTP route and returns only the body.
  std::string pending() { return get("/api/tickets/pending")->body; }
  // Reads the ticket count from the hub's status, which must succeed for value() to return.
  std::uint64_t status_count() { return hub_->status().value().tickets_count; }
};

TEST_F(TicketRelayTest, ListsTicketsInArrivalOrderByteForByte) {
  EXPECT_EQ(pending(), "[]");
  // The spaces and the newline inside this body appear unchanged in the listing, so stored bytes
  // are joined as they are rather than re-serialised.
  const std::string first = "{ \"id\" : 1,\n \"items\": [\"soup\"] }";
  const std::string second = "\"caf\xC3\xA9\"";
  ASSERT_EQ(post("/api/tickets/dispatch", first)->body, kSuccess);
  ASSERT_EQ(post("/api/tickets/dispatch", second)->body, kSuccess);
  // The same body sent twice is stored twice; duplicates are not merged.
  ASSERT_EQ(post("/api/tickets/dispatch", second)->body, kSuccess);
  const std::string expected = "[" + first + "," + second + "," + second + "]";
  EXPECT_EQ(pending(), expected);
  // Reading does not consume; both listing routes agree.
  EXPECT_EQ(pending(), expected);
  EXPECT_EQ(get("/api/tickets/dispatch")->body, expected);
  EXPECT_EQ(status_count(), 3u);
}

TEST_F(TicketRelayTest, OneListingIsSharedUntilTheTicketsChange) {
  ASSERT_EQ(post("/api/tickets/dispatch", "1")->status, 200);
  // pending_listing returns a handle. Equal handles mean the same listing object is reused while
  // no ticket arrives.
  const auto first = hub_->tickets().pending_listing();
  EXPECT_EQ(pending(), "[1]");
  EXPECT_EQ(hub_->tickets().pending_listing(), first);
  ASSERT_EQ(post("/api/tickets/dispatch", "2")->status, 200);
  const auto second = hub_->tickets().pending_listing();
  EXPECT_NE(second, first);
  // A listing already handed out keeps its text after a new dispatch or a clear; only later calls
  // get a new listing.
  EXPECT_EQ(*first, "[1]");  // an answer still holding it is not disturbed
  EXPECT_EQ(*second, "[1,2]");
  ASSERT_EQ(post("/api/tickets/clear")->status, 200);
  EXPECT_EQ(*hub_->tickets().pending_listing(), "[]");
  EXPECT_EQ(*second, "[1,2]");
}

TEST_F(TicketRelayTest, KeepsTheNewestHundred) {
  // Sending 101 tickets pushes out the oldest one, so the listing runs from 2 to 101.
  for (int i = 1; i <= 101; ++i) {
    ASSERT_EQ(post("/api/tickets/dispatch", std::to_string(i))->status, 200);
  }
  std::string expected = "[";
  for (int i = 2; i <= 101; ++i) {
    // Every number but 101 is followed by a comma, and 101 closes the array.
    expected += std::to_string(i) + (i < 101 ? "," : "]");
  }
  EXPECT_EQ(pending(), expected);
  EXPECT_EQ(status_count(), 100u);
}

TEST_F(TicketRelayTest, EmptyBodyStoresNothing) {
  ASSERT_EQ(post("/api/tickets/dispatch", "1")->status, 200);
  // An empty body still answers 200 with success, but nothing is stored and the count stays at 1.
  const auto reply = post("/api/tickets/dispatch", "");
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, kSuccess);
  EXPECT_EQ(pending(), "[1]");
  EXPECT_EQ(status_count(), 1u);
}

TEST_F(TicketRelayTest, RefusesBodiesThatAreNotOneJsonValue) {
  // Unlike an empty body, a body of spaces only is refused, as is a byte-order mark before an
  // object.
  const std::vector<std::string> refused = {
      "   ",
      "not json",
      "{\"a\":1} {\"b\":2}",
      "{\"a\":",
      "[1,]",
      "\"\xFF\xFE\"",
      "\xC3(",
      "{} x",
      "\"unterminated",
      "\xEF\xBB\xBF{\"bom\":1}",
  };
  for (const auto& body : refused) {
    SCOPED_TRACE(body);
    const auto reply = post("/api/tickets/dispatch", body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->header("Content-Type"), "application/json");
    const auto error = reply->body;
    // rfind with position 0 is a starts-with test. The error text differs per body, so only its
    // prefix is checked.
    EXPECT_EQ(error.rfind(R"({"success":false,"error":")", 0), 0u) << error;
  }
  EXPECT_EQ(pending(), "[]");
  EXPECT_EQ(status_count(), 0u);
}

TEST_F(TicketRelayTest, ClearEmptiesTheListAndSurvivesARestart) {
  ASSERT_EQ(post("/api/tickets/dispatch", "[1]")->status, 200);
  restart_hub();
  EXPECT_EQ(pending(), "[[1]]");
  // Clear succeeds whatever body it is sent.
  EXPECT_EQ(post("/api/tickets/clear", "ignored body")->body, kSuccess);
  EXPECT_EQ(pending(), "[]");
}

TEST_F(TicketRelayTest, ARelayOfItsOwnSharesNothingWithTheHub) {
  TicketRelay own;
  // Each dispatch reports its outcome directly, and only a stored outcome adds to the count.
  EXPECT_EQ(own.dispatch("{\"own\":1}"), DispatchOutcome::stored);
  EXPECT_EQ(own.dispatch(""), DispatchOutcome::empty_body);
  EXPECT_EQ(own.dispatch("{} {}"), DispatchOutcome::not_one_value);
  EXPECT_EQ(own.count(), 1u);
  EXPECT_EQ(*own.pending_listing(), "[{\"own\":1}]");
  EXPECT_EQ(pending(), "[]");
  ASSERT_EQ(post("/api/tickets/dispatch", "2")->status, 200);
  own.clear();
  EXPECT_EQ(own.count(), 0u);
  EXPECT_EQ(pending(), "[2]");
}

}  // namespace
}  // namespace tovira::hub::testing
