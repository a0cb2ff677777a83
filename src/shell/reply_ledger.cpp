/*
 * Tracks calls made in batches and the sinks waiting for their answers. A batch is a routing
 * waiter whose answers are held until close_batch; after that, the first answer triggers one
 * reply. Each reply lists still-running calls as ticket:number pairs and releases them. The page
 * later claims those tickets with a new waiter, which is answered the same way.
 */
#include "shell/reply_ledger.hpp"

#include <charconv>
#include <utility>

#include "support/json_writer.hpp"

namespace tovira::shell {

namespace {

void append_number(std::string& out, std::uint64_t number) {
  // Twenty characters hold the longest decimal uint64_t.
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

// The answer as the page reads it: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.
void write_answer(JsonWriter& json, const Answer& answer) {
  json.begin_object();
  if (answer.ok()) {
    json.key("ok").boolean(true).key("value").raw(answer.value().text);
  } else {
    // Error texts may quote bytes web content sent: escaped, even if not UTF-8.
    json.key("ok").boolean(false).key("error").string(answer.error());
  }
  json.end_object();
}

}  // namespace

std::string refusal(std::string_view reason) {
  std::string text = "!";
  text.append(reason);
  return text;
}

ReplyLedger::BatchId ReplyLedger::open_batch(std::unique_ptr<ReplySink> sink) {
  return add_waiter(std::move(sink), true);
}

ReplyLedger::Ticket ReplyLedger::add_call(BatchId batch, std::uint64_t call) {
  const auto ticket = ++last_ticket_;
  waiters_.at(batch).tickets.push_back(ticket);
  calls_.emplace(ticket, Call{call, batch, std::nullopt});
  return ticket;
}

void ReplyLedger::close_batch(BatchId batch) {
  auto& waiter = waiters_.at(batch);
  waiter.routing = false;
  if (waiter.has_answer || waiter.tickets.empty())
    reply(batch);
}

void ReplyLedger::answer(Ticket ticket, Answer answer) {
  const auto found = calls_.find(ticket);
  // Unknown tickets and second answers are ignored, so only the first answer to a call counts.
  if (found == calls_.end() || found->second.answer)
    return;
  auto& call = found->second;
  call.answer = std::move(answer);
  // A released call keeps its answer until a claim picks its ticket up.
  if (call.waiter == 0)
    return;
  auto& waiter = waiters_.at(call.waiter);
  waiter.has_answer = true;
  // While the waiter is routing, the answer only waits; close_batch sends it.
  if (!waiter.routing)
    reply(call.waiter);
}

void ReplyLedger::claim(const std::vector<Ticket>& tickets, std::unique_ptr<ReplySink> sink) {
  const auto id = add_waiter(std::move(sink), true);
  auto& waiter = waiters_.at(id);
  for (const auto ticket : tickets) {
    const auto found = calls_.find(ticket);
    // Only the page's own bridge claims, once per ticket, after its batch was
    // answered; anything else has nothing to wait for.
    if (found == calls_.end() || found->second.waiter != 0)
      continue;
    found->second.waiter = id;
    waiter.tickets.push_back(ticket);
    waiter.has_answer = waiter.has_answer || found->second.answer.has_value();
  }
  // A claim that picked up no ticket replies at once, with an empty first line and an empty array.
  close_batch(id);
}

std::uint64_t ReplyLedger::add_waiter(std::unique_ptr<ReplySink> sink, bool routing) {
  const auto id = ++last_waiter_;
  waiters_.emplace(id, Waiter{std::move(sink), {}, routing, false});
  return id;
}

void ReplyLedger::reply(std::uint64_t waiter_id) {
  // The waiter leaves the map before anything is sent, so each waiter replies at most once.
  auto waiter = std::move(waiters_.extract(waiter_id).mapped());
  std::string text;
  for (const auto ticket : waiter.tickets) {
    auto& call = calls_.at(ticket);
    if (call.answer)
      continue;
    // Still running: the page claims it under its ticket.
    call.waiter = 0;
    if (!text.empty())
      text.push_back(' ');
    append_number(text, ticket);
    text.push_back(':');
    append_number(text, call.number);
  }
  // The first line lists released calls, for example "6:2" for running ticket 6 of call 2. The
  // JSON array after it holds each answered call's number and answer, and those calls are erased.
  text.push_back('\n');
  JsonWriter answers(std::move(text));
  answers.begin_array();
  for (const auto ticket : waiter.tickets) {
    const auto found = calls_.find(ticket);
    if (!found->second.answer)
      continue;
    answers.number(found->second.number);
    write_answer(answers, *found->second.answer);
    calls_.erase(found);
  }
  answers.end_array();
  waiter.sink->send(answers.text());
}

}  // namespace tovira::shell
