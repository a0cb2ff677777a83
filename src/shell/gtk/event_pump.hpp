#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

namespace tovira::shell::gtk {

// Carries events to a web view's page without ever waiting on it: messages
// queue here and leave together, as one script run in the bridge world of
// the main frame (which alone dispatches them to the page's handlers), while
// at most a few such runs are outstanding. A page too busy to take them
// loses the oldest beyond a bound, never the UI thread. UI thread only; the
// view must outlive it.
class EventPump {
 public:
  explicit EventPump(WebKitWebView* view);
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // `messages` is a JSON array of event messages, in emit order.
  void deliver(std::string messages);
  // The page is gone: what was queued for it is dropped.
  void clear();

 private:
  struct State;
  static gboolean on_flush_due(gpointer self);
  static void on_evaluated(GObject* view, GAsyncResult* result, gpointer state);
  void schedule_flush();
  void flush();

  WebKitWebView* view_;
  std::shared_ptr<State> state_;
  guint flush_source_ = 0;
};

}  // namespace tovira::shell::gtk
