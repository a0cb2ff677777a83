#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace tovira::shell {

// Where events leave for a window's page. The window shell implements it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // UI thread. `messages` is a JSON array of {handler, event, id, payload},
  // in emit order; the page hands each to its handler. Must not block.
  virtual void deliver_events(std::string_view window_label, std::string messages) = 0;
};

// The listeners of every window's page and the emission of events to them.
// UI thread only.
class EventHub {
 public:
  explicit EventHub(EventSink& sink) : sink_(sink) {}
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // A listener of `event` in the page of `window`, which also receives the
  // events emitted to `target` (its own window when not given). `handler`
  // names the page's callback. Fails for a name other than non-empty
  // alphanumerics and - / : _.
  Result<std::uint64_t> listen(std::string_view window, std::string_view event,
                               std::optional<std::string> target, std::uint64_t handler);
  // Removes the listener `id` of `event` in `window`'s page; unknown ones are
  // ignored.
  Status unlisten(std::string_view window, std::string_view event, std::uint64_t id);
  // The page of `window` is gone (navigated, reloaded, closed): so are its
  // listeners.
  void forget_window(std::string_view window);

  // `payload_json` is one JSON value. emit reaches every listener of `event`
  // in every window; emit_to only the listeners whose target is `target`.
  Status emit(std::string_view event, std::string_view payload_json);
  Status emit_to(std::string_view target, std::string_view event, std::string_view payload_json);

  std::size_t listener_count() const { return listeners_.size(); }

 private:
  struct Listener {
    std::string window;
    std::string event;
    std::string target;
    std::uint64_t handler;
  };
  void send(std::string_view event, const std::optional<std::string_view>& target,
            std::string_view payload_json);

  EventSink& sink_;
  // Keyed by id: the order they were made in.
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// Whether `event` is a valid event name.
bool is_event_name(std::string_view event);

}  // namespace tovira::shell
