#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/reply_ledger.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// One load of a page in one frame of a window: what registers listeners and
// receives their events. `document` is the token its bridge world drew.
struct DocumentRef {
  std::string_view window;
  std::string_view document;
};

// The largest payload an event may carry, as JSON text.
inline constexpr std::size_t kMaxEventPayload = 1 << 20;
// What may wait for one window's documents that do not take their events:
// beyond either bound the oldest messages go.
inline constexpr std::size_t kMaxQueuedEventBytes = 16u << 20;
inline constexpr std::size_t kMaxQueuedEvents = 10000;
// Documents of one window that may wait for events at once.
inline constexpr std::size_t kMaxWaitingDocuments = 256;

// The listeners of every document and the delivery of events to them. Each
// document's events reach that document alone: its bridge world keeps one
// wait open (see bridge_message.hpp), answered with every message due, so a
// frame never hears what another frame listens to, and a document gone takes
// its listeners with it. A payload is written once per document however many
// of its listeners hear it. UI thread only.
class EventHub {
 public:
  EventHub() = default;
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // A listener of `event` in `document`, which also receives the events
  // emitted to `target` (its own window when not given). `handler` names the
  // document's callback. Fails for a name other than non-empty alphanumerics
  // and - / : _.
  Result<std::uint64_t> listen(DocumentRef document, std::string_view event,
                               std::optional<std::string> target, std::uint64_t handler);
  // Removes the listener `id` of `event` that `document` made; others are
  // ignored.
  Status unlisten(DocumentRef document, std::string_view event, std::uint64_t id);
  // `document` waits for its events through `reply`: answered at once when
  // messages are due, else when the next one is. A wait replaces an earlier
  // one of the same document, which is released unanswered.
  void wait(DocumentRef document, std::unique_ptr<ReplySink> reply);
  // The document is gone (navigated, reloaded, removed): so are its
  // listeners, its wait and what was due to it.
  void forget_document(DocumentRef document);
  // Every document of `window` is gone.
  void forget_window(std::string_view window);

  // `payload_json` is one JSON value of at most kMaxEventPayload bytes. emit
  // reaches every listener of `event` in every window; emit_to only the
  // listeners whose target is `target`.
  Status emit(std::string_view event, std::string_view payload_json);
  Status emit_to(std::string_view target, std::string_view event, std::string_view payload_json);

  std::size_t listener_count() const { return listeners_.size(); }

 private:
  struct Listener {
    std::string window;
    std::string document;
    std::string event;
    std::string target;
    std::uint64_t handler;
  };
  struct Mailbox {
    std::deque<std::string> messages;
    std::size_t bytes = 0;
    std::unique_ptr<ReplySink> waiter;
  };
  struct WindowMail {
    std::map<std::string, Mailbox, std::less<>> documents;
    std::size_t bytes = 0;
    std::size_t count = 0;
    bool dropped_reported = false;
  };

  Status send(std::string_view event, const std::optional<std::string_view>& target,
              std::string_view payload_json);
  void post(const std::string& window, const std::string& document, std::string message);
  // Keeps `mail` within the bounds by dropping the oldest messages of the
  // document that holds the most of what is over.
  static void trim(std::string_view window, WindowMail& mail);
  static void flush(Mailbox& mailbox, WindowMail& mail);

  // Keyed by id: the order they were made in.
  std::map<std::uint64_t, Listener> listeners_;
  std::map<std::string, WindowMail, std::less<>> mail_;
  std::uint64_t next_id_ = 1;
};

// Whether `event` is a valid event name.
bool is_event_name(std::string_view event);

}  // namespace tovira::shell
