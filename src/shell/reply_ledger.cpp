#include "shell/reply_ledger.hpp"

#include <charconv>
#include <utility>

#include "support/json_text.hpp"

namespace tovira::shell {

namespace {

void append_number(std::string& out, std::uint64_t number) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

}  // namespace

std::string refusal(std::string_view reason) {
  std::string text = "!";
  text.append(reason);
  return text;
}

void append_answer(std::string& out, const Answer& answer) {
  if (answer.ok()) {
    out.append(R"({"ok":true,"value":)").append(answer.value().text).push_back('}');
    return;
  }
  // Error texts may quote bytes web content sent; keep the answer valid JSON.
  out.append(R"({"ok":false,"error":)").append(json_string(answer.error())).push_back('}');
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
  if (found == calls_.end() || found->second.answer)
    return;
  auto& call = found->second;
  call.answer = std::move(answer);
  if (call.waiter == 0)
    return;
  auto& waiter = waiters_.at(call.waiter);
  waiter.has_answer = true;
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
  close_batch(id);
}

std::uint64_t ReplyLedger::add_waiter(std::unique_ptr<ReplySink> sink, bool routing) {
  const auto id = ++last_waiter_;
  waiters_.emplace(id, Waiter{std::move(sink), {}, routing, false});
  return id;
}

void ReplyLedger::reply(std::uint64_t waiter_id) {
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
  text.append("\n[");
  bool first = true;
  for (const auto ticket : waiter.tickets) {
    const auto found = calls_.find(ticket);
    if (!found->second.answer)
      continue;
    if (!first)
      text.push_back(',');
    first = false;
    append_number(text, found->second.number);
    text.push_back(',');
    append_answer(text, *found->second.answer);
    calls_.erase(found);
  }
  text.push_back(']');
  waiter.sink->send(text);
}

}  // namespace tovira::shell
