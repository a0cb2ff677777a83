#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/json_text.hpp"

namespace tovira::shell {

// The channel one bridge message is answered through: used at most once.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void send(const std::string& text) = 0;
};

// The answers one window owes its pages. A page sends the calls it makes in one
// turn as one batch, so a thousand calls cost one message each way rather than
// a thousand. A batch is answered as soon as routing it has produced any answer
// (commands that cannot block are answered while they are routed), carrying
// every answer it has and a ticket for each call still running. The page then
// claims those tickets with one message, answered by the same rule: as soon as
// any of them is answered, with the answers in and tickets for the rest. A slow
// call therefore never holds back the quick ones sent beside it, and answers
// that arrive close together share a message.
//
// A reply is one line of "ticket:call " pairs, then a JSON array of call
// numbers, each followed by {"ok":true,"value":...} or {"ok":false,"error":"..."}:
//   "7:12 8:13\n[11,{\"ok\":true,\"value\":null}]"
//
// UI thread only. Sinks still waiting are released when the ledger goes.
class ReplyLedger {
 public:
  using BatchId = std::uint64_t;
  using Ticket = std::uint64_t;

  BatchId open_batch(std::unique_ptr<ReplySink> sink);
  // Files call `call` (the page's number) under batch `batch`, which must be
  // open; its answer goes to `answer(ticket, ...)`.
  Ticket add_call(BatchId batch, std::uint64_t call);
  // Routing of `batch` is done: replies now if an answer is in, or "\n[]" if
  // it holds no call at all.
  void close_batch(BatchId batch);

  // The answer of `ticket`, at most once; another is ignored. Sent now when
  // its batch is closed and unanswered or the ticket is claimed, else kept.
  void answer(Ticket ticket, Answer answer);
  // Waits for `tickets` through `sink`: replies at once when an answer is in.
  // Tickets that are unknown, delivered already or claimed by another wait
  // are left out.
  void claim(const std::vector<Ticket>& tickets, std::unique_ptr<ReplySink> sink);

 private:
  struct Call {
    std::uint64_t number = 0;
    // The waiter that will carry the answer; 0 while the ticket is unclaimed.
    std::uint64_t waiter = 0;
    std::optional<Answer> answer;
  };
  struct Waiter {
    std::unique_ptr<ReplySink> sink;
    std::vector<Ticket> tickets;
    bool routing = false;
    bool has_answer = false;
  };

  std::uint64_t add_waiter(std::unique_ptr<ReplySink> sink, bool routing);
  void reply(std::uint64_t waiter_id);

  std::unordered_map<Ticket, Call> calls_;
  std::unordered_map<std::uint64_t, Waiter> waiters_;
  std::uint64_t last_ticket_ = 0;
  std::uint64_t last_waiter_ = 0;
};

// The reply to a message that cannot be read or was never answered: "!" and the
// reason, with which every call the message carried or claimed fails. WebKit
// itself does not fail a message whose reply is released unanswered; its
// sender would wait forever.
std::string refusal(std::string_view reason);

}  // namespace tovira::shell
