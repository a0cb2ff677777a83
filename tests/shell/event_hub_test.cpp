#include "shell/event_hub.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tovira::shell {
namespace {

using nlohmann::json;

// What one document's waits were answered with, and how many were released
// unanswered.
struct Inbox {
  std::vector<std::string> texts;
  std::vector<json> replies;
  std::vector<std::size_t> sizes;
  int released_unsent = 0;
};

class InboxSink final : public ReplySink {
 public:
  explicit InboxSink(Inbox& inbox) : inbox_(inbox) {}
  ~InboxSink() override {
    if (!sent_)
      ++inbox_.released_unsent;
  }
  void send(const std::string& text) override {
    sent_ = true;
    inbox_.sizes.push_back(text.size());
    inbox_.texts.push_back(text);
    inbox_.replies.push_back(json::parse(text));
  }

 private:
  Inbox& inbox_;
  bool sent_ = false;
};

class EventHubTest : public ::testing::Test {
 protected:
  void wait(DocumentRef document, Inbox& inbox) {
    hub_.wait(document, std::make_unique<InboxSink>(inbox));
  }
  std::uint64_t listen(DocumentRef document, const char* event, std::uint64_t handler,
                       std::optional<std::string> target = std::nullopt) {
    return hub_.listen(document, event, std::move(target), handler).value();
  }

  static constexpr DocumentRef kTop{"main", "a1"};
  static constexpr DocumentRef kFrame{"main", "b2"};
  static constexpr DocumentRef kOrders{"orders", "c3"};
  // Before the hub: the waits it still holds at the end report into them.
  Inbox top;
  Inbox frame;
  Inbox orders;
  Inbox next;
  EventHub hub_;
};

TEST_F(EventHubTest, MessagesKeepTheirKeyOrderAndThePayloadByteForByte) {
  const auto first = std::to_string(listen(kTop, "order:new", 7));
  const auto second = std::to_string(listen(kTop, "order:new", 9));
  listen(kFrame, "order:new", 7);
  // Spacing, escapes and key order as the emitter wrote them.
  const std::string payload = R"({ "b" : "\u00e9", "a":[1 ,2.50] })";
  ASSERT_TRUE(hub_.emit("order:new", payload));
  ASSERT_TRUE(hub_.emit_to("main", "order:new", "3"));
  wait(kTop, top);
  ASSERT_EQ(top.texts.size(), 1u);
  const std::string head =
      R"({"event":"order:new","listeners":[[7,)" + first + "],[9," + second + R"(]],"payload":)";
  EXPECT_EQ(top.texts[0], "[" + head + payload + "}," + head + "3}]");
}

TEST_F(EventHubTest, EachDocumentHearsOnlyItsOwnListenersThoughTheirHandlerNumbersMatch) {
  // Both documents number their handlers from 1.
  const auto top_id = listen(kTop, "outer", 1);
  const auto frame_id = listen(kFrame, "inner-only", 1);
  wait(kTop, top);
  wait(kFrame, frame);

  ASSERT_TRUE(hub_.emit("inner-only", R"({"n":1})"));
  EXPECT_TRUE(top.replies.empty());
  ASSERT_EQ(frame.replies.size(), 1u);
  EXPECT_EQ(frame.replies[0], json::parse(R"([{"event":"inner-only","listeners":[[1,)" +
                                          std::to_string(frame_id) + R"(]],"payload":{"n":1}}])"));

  wait(kFrame, frame);
  ASSERT_TRUE(hub_.emit("outer", "null"));
  EXPECT_EQ(frame.replies.size(), 1u);
  ASSERT_EQ(top.replies.size(), 1u);
  EXPECT_EQ(top.replies[0][0]["listeners"], json::parse("[[1," + std::to_string(top_id) + "]]"));
}

TEST_F(EventHubTest, EventsWaitForTheNextWaitAndLeaveTogetherInEmitOrder) {
  listen(kTop, "tick", 4);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(hub_.emit("tick", std::to_string(i)));
  wait(kTop, top);
  ASSERT_EQ(top.replies.size(), 1u);
  ASSERT_EQ(top.replies[0].size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(top.replies[0][i]["payload"], i);

  // Answered: the next event waits until the document asks again.
  ASSERT_TRUE(hub_.emit("tick", "3"));
  EXPECT_EQ(top.replies.size(), 1u);
  wait(kTop, top);
  ASSERT_EQ(top.replies.size(), 2u);
  EXPECT_EQ(top.replies[1][0]["payload"], 3);
}

TEST_F(EventHubTest, ADocumentGoneTakesItsListenersWaitAndMailWithIt) {
  listen(kFrame, "x", 1);
  listen(kTop, "x", 1);
  ASSERT_TRUE(hub_.emit("x", "1"));
  wait(kFrame, frame);
  ASSERT_EQ(frame.replies.size(), 1u);
  wait(kFrame, frame);
  hub_.forget_document(kFrame);
  EXPECT_EQ(frame.released_unsent, 1);
  EXPECT_EQ(hub_.listener_count(), 1u);

  // The frame's next document, with its own token, hears nothing of the old.
  const DocumentRef reloaded{"main", "b3"};
  wait(reloaded, next);
  ASSERT_TRUE(hub_.emit("x", "2"));
  EXPECT_TRUE(next.replies.empty());

  hub_.forget_window("main");
  EXPECT_EQ(hub_.listener_count(), 0u);
  EXPECT_EQ(next.released_unsent, 1);
}

TEST_F(EventHubTest, OnlyTheDocumentThatListenedCanRemoveTheListener) {
  const auto id = listen(kTop, "x", 1);
  ASSERT_TRUE(hub_.unlisten(kFrame, "x", id));
  ASSERT_TRUE(hub_.unlisten(kOrders, "x", id));
  EXPECT_EQ(hub_.listener_count(), 1u);
  ASSERT_TRUE(hub_.unlisten(kTop, "x", id));
  EXPECT_EQ(hub_.listener_count(), 0u);
}

TEST_F(EventHubTest, EmitToReachesTheListenersOfThatTargetOnly) {
  listen(kTop, "window:focus", 1);
  listen(kOrders, "window:focus", 2);
  listen(kFrame, "window:focus", 3, "orders");
  wait(kTop, top);
  wait(kOrders, orders);
  wait(kFrame, frame);
  ASSERT_TRUE(hub_.emit_to("orders", "window:focus", "null"));
  EXPECT_TRUE(top.replies.empty());
  EXPECT_EQ(orders.replies.size(), 1u);
  EXPECT_EQ(frame.replies.size(), 1u);
}

TEST_F(EventHubTest, APayloadIsWrittenOncePerDocumentAndItsSizeIsBounded) {
  for (std::uint64_t handler = 1; handler <= 200; ++handler)
    listen(kTop, "big", handler);
  const std::string payload = '"' + std::string(kMaxEventPayload - 2, 'x') + '"';
  wait(kTop, top);
  ASSERT_TRUE(hub_.emit("big", payload));
  ASSERT_EQ(top.replies.size(), 1u);
  EXPECT_EQ(top.replies[0][0]["listeners"].size(), 200u);
  EXPECT_LT(top.sizes[0], payload.size() + 10000);

  const auto refused = hub_.emit("big", payload + " ");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "event payload too large: 1048577 bytes of JSON (at most " +
                                 std::to_string(kMaxEventPayload) + ")");
  EXPECT_FALSE(hub_.emit_to("main", "big", payload + " "));
}

TEST_F(EventHubTest, AWindowsUntakenEventsAreBoundedInBytesAndCount) {
  listen(kTop, "big", 1);
  listen(kFrame, "small", 1);
  const std::string payload = '"' + std::string(kMaxEventPayload - 2, 'x') + '"';
  // Three times the byte bound of payloads: only the newest fit.
  const std::size_t sent = 3 * (kMaxQueuedEventBytes / kMaxEventPayload);
  for (std::size_t i = 0; i < sent; ++i)
    ASSERT_TRUE(hub_.emit("big", payload));
  for (std::size_t i = 0; i < kMaxQueuedEvents + 5; ++i)
    ASSERT_TRUE(hub_.emit("small", std::to_string(i)));

  wait(kTop, top);
  wait(kFrame, frame);
  ASSERT_EQ(top.replies.size(), 1u);
  ASSERT_EQ(frame.replies.size(), 1u);
  std::size_t bytes = top.sizes[0] + frame.sizes[0];
  EXPECT_LE(bytes, kMaxQueuedEventBytes + 2 * kMaxQueuedEvents);
  EXPECT_LE(top.replies[0].size() + frame.replies[0].size(), kMaxQueuedEvents);
  // The newest stay.
  EXPECT_EQ(frame.replies[0].back()["payload"], kMaxQueuedEvents + 4);
}

TEST_F(EventHubTest, AWindowKeepsABoundedNumberOfWaitingDocuments) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i <= kMaxWaitingDocuments; ++i)
    tokens.push_back("d" + std::to_string(i));
  for (const auto& token : tokens)
    wait({"main", token}, next);
  EXPECT_EQ(next.released_unsent, 1);
  // Another window has room of its own.
  wait(kOrders, next);
  EXPECT_EQ(next.released_unsent, 1);
}

TEST_F(EventHubTest, RefusesNamesOutsideTheAlphabet) {
  for (const char* name : {"", "a b", "caf\xC3\xA9", "x.y", "a\nb"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(hub_.listen(kTop, name, std::nullopt, 1));
    EXPECT_FALSE(hub_.emit(name, "null"));
    EXPECT_FALSE(hub_.unlisten(kTop, name, 1));
  }
}

}  // namespace
}  // namespace tovira::shell
