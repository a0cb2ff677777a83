/*
 * Keeps listeners in an id-ordered map, and keeps pending JSON messages in mailboxes per window
 * and per document. send builds one message for each document that has matching listeners. post
 * queues it, trim holds the window within its bounds, and flush answers the document's open wait
 * with everything due as one array. A mailbox's bytes and the window's byte and message totals
 * must change together in post, trim, flush and forget_document, because trim decides what to drop
 * from those totals.
 */
#include "shell/event_hub.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "support/json_text.hpp"
#include "support/json_writer.hpp"

namespace tovira::shell {

bool is_event_name(std::string_view event) {
  // Empty names fail, and only ASCII is allowed, so "a.b" or a name with an accented letter is
  // refused.
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

namespace {

Error bad_event_name(std::string_view event) {
  return Error{"invalid event name " + json_string(event) +
               ": use letters, digits and - / : _ only"};
}

bool made_by(const auto& listener, DocumentRef document) {
  // A listener belongs to a document only when both the window label and the token match.
  return listener.window == document.window && listener.document == document.document;
}

}  // namespace

Result<std::uint64_t> EventHub::listen(DocumentRef document, std::string_view event,
                                       std::optional<std::string> target, std::uint64_t handler) {
  if (!is_event_name(event))
    return bad_event_name(event);
  // Ids start at 1 and only grow, so the map's key order is the order of creation, which send
  // keeps for listeners within a message.
  const std::uint64_t id = next_id_++;
  listeners_.emplace(
      id, Listener{std::string(document.window), std::string(document.document), std::string(event),
                   target.value_or(std::string(document.window)), handler});
  return id;
}

Status EventHub::unlisten(DocumentRef document, std::string_view event, std::uint64_t id) {
  if (!is_event_name(event))
    return bad_event_name(event);
  const auto found = listeners_.find(id);
  // Only the document that made a listener may remove it.
  if (found != listeners_.end() && made_by(found->second, document) && found->second.event == event)
    listeners_.erase(found);
  return ok_status();
}

void EventHub::wait(DocumentRef document, std::unique_ptr<ReplySink> reply) {
  // operator[] creates the window's entry even when the wait below is then refused.
  auto& mail = mail_[std::string(document.window)];
  auto found = mail.documents.find(document.document);
  if (found == mail.documents.end()) {
    // A window that keeps making frames must not make the shell keep their
    // waits; this one is refused (released unanswered).
    if (mail.documents.size() >= kMaxWaitingDocuments)
      return;
    found = mail.documents.emplace(std::string(document.document), Mailbox{}).first;
  }
  // Assigning the new waiter destroys any earlier one unanswered; flush then answers at once if
  // messages are already queued.
  found->second.waiter = std::move(reply);
  flush(found->second, mail);
}

void EventHub::forget_document(DocumentRef document) {
  std::erase_if(listeners_, [&](const auto& entry) { return made_by(entry.second, document); });
  const auto window = mail_.find(document.window);
  if (window == mail_.end())
    return;
  auto& mail = window->second;
  if (const auto found = mail.documents.find(document.document); found != mail.documents.end()) {
    // The document's share is subtracted from the window totals before the erase, so the totals
    // stay equal to the sum of the mailboxes.
    mail.bytes -= found->second.bytes;
    mail.count -= found->second.messages.size();
    mail.documents.erase(found);
  }
}

void EventHub::forget_window(std::string_view window) {
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.window == window; });
  if (const auto found = mail_.find(window); found != mail_.end())
    mail_.erase(found);
}

Status EventHub::emit(std::string_view event, std::string_view payload_json) {
  return send(event, std::nullopt, payload_json);
}

Status EventHub::emit_to(std::string_view target, std::string_view event,
                         std::string_view payload_json) {
  return send(event, target, payload_json);
}

Status EventHub::send(std::string_view event, const std::optional<std::string_view>& target,
                      std::string_view payload_json) {
  if (!is_event_name(event))
    return bad_event_name(event);
  if (payload_json.size() > kMaxEventPayload)
    return Error{"event payload too large: " + std::to_string(payload_json.size()) +
                 " bytes of JSON (at most " + std::to_string(kMaxEventPayload) + ")"};
  // One message per document: its listeners of this event, in the order they
  // were made, as [handler, id] pairs, and the payload.
  std::map<std::pair<std::string_view, std::string_view>, JsonWriter> by_document;
  // What every message starts with, written once an event has a listener.
  JsonWriter head;
  for (const auto& [id, listener] : listeners_) {
    // emit passes no target and so matches every listener of the event; emit_to needs an exact
    // target match.
    if (listener.event != event || (target && listener.target != *target))
      continue;
    // The keys are views into the listeners_ strings, which is why they are copied into owned
    // strings before post runs.
    auto [place, made] = by_document.try_emplace({listener.window, listener.document});
    JsonWriter& message = place->second;
    if (made) {
      // The head is written only once some document matches, and each new document's writer starts
      // as a copy of it, reserving the payload size plus 64 bytes.
      if (head.text().empty())
        head.begin_object().key("event").string(event).key("listeners").begin_array();
      message = JsonWriter(head, payload_json.size() + 64);
    }
    // Two listeners in one document produce "listeners":[[3,7],[4,9]], each pair being handler
    // then id.
    message.begin_array().number(listener.handler).number(id).end_array();
  }
  if (by_document.empty())
    return ok_status();
  // Copied out first: posting may answer a wait, and nothing may run into
  // this hub's tables while they are being walked.
  std::vector<std::pair<std::pair<std::string, std::string>, std::string>> messages;
  messages.reserve(by_document.size());
  for (auto& [document, message] : by_document) {
    // The payload is one JSON value already: spliced, never parsed again.
    message.end_array().key("payload").raw(payload_json).end_object();
    messages.emplace_back(std::pair{std::string(document.first), std::string(document.second)},
                          message.take());
  }
  for (auto& [document, message] : messages)
    post(document.first, document.second, std::move(message));
  return ok_status();
}

void EventHub::post(const std::string& window, const std::string& document, std::string message) {
  // Creates a mailbox for a document that has never waited; its messages stay queued until it
  // waits, trim drops them, or it is forgotten.
  auto& mail = mail_[window];
  auto& mailbox = mail.documents[document];
  mailbox.bytes += message.size();
  mail.bytes += message.size();
  ++mail.count;
  mailbox.messages.push_back(std::move(message));
  // Trimming before flushing means a waiting document never receives more than the bounds allow.
  trim(window, mail);
  flush(mailbox, mail);
}

void EventHub::trim(std::string_view window, WindowMail& mail) {
  // Each pass drops one oldest message, taken from the mailbox with the most bytes while the byte
  // bound is exceeded, otherwise from the one with the most messages.
  while (mail.bytes > kMaxQueuedEventBytes || mail.count > kMaxQueuedEvents) {
    const bool by_bytes = mail.bytes > kMaxQueuedEventBytes;
    auto fullest = std::max_element(
        mail.documents.begin(), mail.documents.end(), [by_bytes](const auto& a, const auto& b) {
          return by_bytes ? a.second.bytes < b.second.bytes
                          : a.second.messages.size() < b.second.messages.size();
        });
    auto& messages = fullest->second.messages;
    fullest->second.bytes -= messages.front().size();
    mail.bytes -= messages.front().size();
    --mail.count;
    messages.pop_front();
    // Warns once per backlog; a later flush re-arms the warning.
    if (!mail.dropped_reported) {
      std::fprintf(stderr,
                   "tovira-kds: a page of window \"%.*s\" does not take its events; the oldest "
                   "are dropped\n",
                   static_cast<int>(window.size()), window.data());
      mail.dropped_reported = true;
    }
  }
}

void EventHub::flush(Mailbox& mailbox, WindowMail& mail) {
  if (!mailbox.waiter || mailbox.messages.empty())
    return;
  JsonWriter all;
  // Room for every message, the commas between them and the two brackets.
  all.reserve(mailbox.bytes + mailbox.messages.size() + 2);
  all.begin_array();
  for (const auto& message : mailbox.messages)
    all.raw(message);
  all.end_array();
  mail.bytes -= mailbox.bytes;
  mail.count -= mailbox.messages.size();
  mail.dropped_reported = false;
  // After the answer the mailbox has no waiter, so later posts queue until the document waits
  // again.
  mailbox.messages.clear();
  mailbox.bytes = 0;
  // Released before it is used: a sink may be answered only once.
  const auto waiter = std::move(mailbox.waiter);
  waiter->send(all.text());
}

}  // namespace tovira::shell
