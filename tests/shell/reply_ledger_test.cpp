/*
 * Tests ReplyLedger, which gathers the answers to calls routed in one batch and writes them to
 * ReplySink objects. A batch is opened with a sink; add_call records a call number and returns a
 * ticket, answer stores a ticket's result, and close_batch ends routing. A reply is a header line
 * listing "ticket:number" for calls still running, a newline, and a JSON array pairing each call
 * number with an ok or error envelope. Still-running calls are collected later with claim, whose
 * sink is used once any claimed call has an answer. The sinks record their text and count any
 * destroyed unsent, so each test sees every reply and every sink that was lost.
 */
#include "shell/reply_ledger.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tovira::shell {
namespace {

// What went out through the sinks of one test, in order; a sink released
// unsent leaves "released".
struct Outbox {
  // Reply texts in the order the sinks sent them.
  std::vector<std::string> sent;
  // How many sinks were destroyed without sending anything.
  int released_unsent = 0;
};

class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(Outbox& outbox) : outbox_(outbox) {}
  // A sink dropped without sending is counted, so a test can tell that a waiting caller got no
  // reply.
  ~RecordingSink() override {
    if (!sent_)
      ++outbox_.released_unsent;
  }
  void send(const std::string& text) override {
    // Each sink may send only once; a second send fails the test but is still recorded.
    EXPECT_FALSE(sent_) << "a sink was used twice";
    sent_ = true;
    outbox_.sent.push_back(text);
  }

 private:
  Outbox& outbox_;
  bool sent_ = false;
};

class ReplyLedgerTest : public ::testing::Test {
 protected:
  // Every sink writes into the fixture's outbox, so replies from the batch and from claims appear
  // in one sequence.
  std::unique_ptr<ReplySink> sink() { return std::make_unique<RecordingSink>(outbox_); }
  // Wraps JSON text as a successful answer.
  static Answer value(const char* json) { return JsonText{json}; }
  // The envelope the ledger writes around a successful value, e.g. ok("1") is
  // {"ok":true,"value":1}.
  static std::string ok(const char* json) {
    return std::string(R"({"ok":true,"value":)") + json + "}";
  }

  Outbox outbox_;
  ReplyLedger ledger_;
};

// Answered in the order 6, 5, 7, yet the reply lists 5, 6, 7 as they were added, with an empty
// header line. The error text is escaped as a JSON string, and the byte \xFF, which is not UTF-8,
// becomes U+FFFD, written as EF BF BD.
TEST_F(ReplyLedgerTest, AnswersMadeWhileRoutingGoBackInOneReplyInCallOrder) {
  const auto batch = ledger_.open_batch(sink());
  const auto first = ledger_.add_call(batch, 5);
  const auto second = ledger_.add_call(batch, 6);
  const auto third = ledger_.add_call(batch, 7);
  ledger_.answer(second, Error{"say \"no\"\n\xFF"});
  ledger_.answer(first, value("1"));
  ledger_.answer(third, value(R"({"a":[null]})"));
  EXPECT_TRUE(outbox_.sent.empty()) << "replied before routing ended";
  ledger_.close_batch(batch);
  ASSERT_EQ(outbox_.sent.size(), 1u);
  EXPECT_EQ(outbox_.sent[0], "\n[5," + ok("1") +
                                 R"(,6,{"ok":false,"error":"say \"no\"\n)"
                                 "\xEF\xBF\xBD"
                                 R"("},7,)" +
                                 ok(R"({"a":[null]})") + "]");
}

// Runs twice on one ledger with a fresh outbox, once claiming before the slow call is answered and
// once after; both orders must give the same second reply.
TEST_F(ReplyLedgerTest, QuickAnswersDoNotWaitForARunningCall) {
  for (const bool claim_first : {false, true}) {
    SCOPED_TRACE(claim_first ? "claimed before the answer" : "answered before the claim");
    outbox_ = Outbox{};
    const auto batch = ledger_.open_batch(sink());
    const auto quick = ledger_.add_call(batch, 1);
    const auto slow = ledger_.add_call(batch, 2);
    ledger_.answer(quick, value("true"));
    ledger_.close_batch(batch);
    ASSERT_EQ(outbox_.sent.size(), 1u);
    // The header "ticket:2" tells the caller which call is still running and which ticket to claim
    // it by.
    EXPECT_EQ(outbox_.sent[0], std::to_string(slow) + ":2\n[1," + ok("true") + "]");

    if (claim_first) {
      ledger_.claim({slow}, sink());
      EXPECT_EQ(outbox_.sent.size(), 1u);
      ledger_.answer(slow, value("null"));
    } else {
      ledger_.answer(slow, value("null"));
      EXPECT_EQ(outbox_.sent.size(), 1u);
      ledger_.claim({slow}, sink());
    }
    ASSERT_EQ(outbox_.sent.size(), 2u);
    EXPECT_EQ(outbox_.sent[1], "\n[2," + ok("null") + "]");
    EXPECT_EQ(outbox_.released_unsent, 0);
  }
}

// With no answer at close, the batch's sink waits; the first answer releases it, listing the other
// two as still running. Each later claim is then answered on its own, in the order the answers
// arrive.
TEST_F(ReplyLedgerTest, BatchOfRunningCallsRepliesWithTheFirstAnswer) {
  const auto batch = ledger_.open_batch(sink());
  const auto a = ledger_.add_call(batch, 10);
  const auto b = ledger_.add_call(batch, 11);
  const auto c = ledger_.add_call(batch, 12);
  ledger_.close_batch(batch);
  EXPECT_TRUE(outbox_.sent.empty());

  ledger_.answer(b, Error{"late"});
  ASSERT_EQ(outbox_.sent.size(), 1u);
  EXPECT_EQ(outbox_.sent[0], std::to_string(a) + ":10 " + std::to_string(c) +
                                 ":12\n[11,{\"ok\":false,\"error\":\"late\"}]");

  ledger_.claim({a}, sink());
  ledger_.claim({c}, sink());
  ledger_.answer(c, value("3"));
  ledger_.answer(a, value("1"));
  ASSERT_EQ(outbox_.sent.size(), 3u);
  EXPECT_EQ(outbox_.sent[1], "\n[12," + ok("3") + "]");
  EXPECT_EQ(outbox_.sent[2], "\n[10," + ok("1") + "]");
}

// Each claim below is answered at once with an empty reply: an unknown ticket, a ticket whose
// batch is still being routed, a ticket already delivered, and a second claim on the same ticket.
// A closed batch with no calls also sends "\n[]" at once. The expected list follows the order of
// the steps, with the batch replies in between.
TEST_F(ReplyLedgerTest, WaitsWithNothingToWaitForAreAnsweredEmptyAtOnce) {
  // A batch whose every call was dropped (no call number) holds no ticket.
  ledger_.close_batch(ledger_.open_batch(sink()));
  ledger_.claim({12345}, sink());

  const auto batch = ledger_.open_batch(sink());
  const auto running = ledger_.add_call(batch, 1);
  ledger_.claim({running}, sink());  // its batch is still being routed
  ledger_.close_batch(batch);
  EXPECT_EQ(outbox_.sent.size(), 3u);
  ledger_.answer(running, value("1"));  // the batch's reply carries it
  ledger_.claim({running}, sink());     // delivered already

  const auto other = ledger_.open_batch(sink());
  const auto late = ledger_.add_call(other, 2);
  ledger_.answer(ledger_.add_call(other, 3), value("0"));
  ledger_.close_batch(other);
  ledger_.claim({late}, sink());
  ledger_.claim({late}, sink());  // claimed twice

  const std::vector<std::string> expected = {
      "\n[]", "\n[]",
      "\n[]", "\n[1," + ok("1") + "]",
      "\n[]", std::to_string(late) + ":2\n[3," + ok("0") + "]",
      "\n[]",
  };
  EXPECT_EQ(outbox_.sent, expected);
}

// A claim for several tickets sends whatever is already answered, in call order, and lists the
// rest in its header.
TEST_F(ReplyLedgerTest, OneClaimWaitsForSeveralAndRelistsThoseStillRunning) {
  const auto batch = ledger_.open_batch(sink());
  const auto a = ledger_.add_call(batch, 1);
  const auto b = ledger_.add_call(batch, 2);
  const auto c = ledger_.add_call(batch, 3);
  const auto d = ledger_.add_call(batch, 4);
  ledger_.close_batch(batch);
  ledger_.answer(a, value("1"));
  ASSERT_EQ(outbox_.sent.size(), 1u);

  // Answers that arrive before the claim go out with it at once.
  ledger_.answer(c, value("3"));
  ledger_.answer(b, value("2"));
  ledger_.claim({b, c, d}, sink());
  ASSERT_EQ(outbox_.sent.size(), 2u);
  EXPECT_EQ(outbox_.sent[1], std::to_string(d) + ":4\n[2," + ok("2") + ",3," + ok("3") + "]");

  // The unknown ticket 999 is ignored; the claim waits only for d.
  ledger_.claim({d, 999}, sink());
  EXPECT_EQ(outbox_.sent.size(), 2u);
  ledger_.answer(d, value("4"));
  ASSERT_EQ(outbox_.sent.size(), 3u);
  EXPECT_EQ(outbox_.sent[2], "\n[4," + ok("4") + "]");
}

// Later answers to a ticket are ignored, both before and after its batch is closed.
TEST_F(ReplyLedgerTest, OnlyTheFirstAnswerOfACallCounts) {
  const auto batch = ledger_.open_batch(sink());
  const auto call = ledger_.add_call(batch, 4);
  ledger_.answer(call, value("\"first\""));
  ledger_.answer(call, value("\"second\""));
  ledger_.close_batch(batch);
  ledger_.answer(call, value("\"third\""));
  ASSERT_EQ(outbox_.sent.size(), 1u);
  EXPECT_EQ(outbox_.sent[0], "\n[4," + ok("\"first\"") + "]");
}

// Destroying a ledger releases sinks that never sent: the claim waiting for b and the sink of a
// batch that was never closed.
TEST_F(ReplyLedgerTest, UnsentRepliesAreReleasedWithTheLedger) {
  {
    ReplyLedger ledger;
    const auto batch = ledger.open_batch(sink());
    const auto a = ledger.add_call(batch, 1);
    const auto b = ledger.add_call(batch, 2);
    ledger.close_batch(batch);
    ledger.answer(a, value("1"));
    EXPECT_EQ(outbox_.sent.size(), 1u);
    // The window closes before the claimed call is answered.
    ledger.claim({b}, sink());
  }
  {
    ReplyLedger ledger;
    ledger.open_batch(sink());
  }
  EXPECT_EQ(outbox_.released_unsent, 2);
}

}  // namespace
}  // namespace tovira::shell
