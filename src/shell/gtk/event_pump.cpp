#include "shell/gtk/event_pump.hpp"

#include <cstdio>

#include "shell/gtk/bridge_scripts.hpp"
#include "support/glib_handles.hpp"
#include "support/json_text.hpp"

namespace tovira::shell::gtk {
namespace {

// Script runs handed to the page and not yet finished. Beyond this, messages
// wait here and leave together once the page catches up.
constexpr int kMaxInFlight = 4;
// Message arrays queued for a page that does not take them.
constexpr std::size_t kMaxQueued = 10000;

}  // namespace

struct EventPump::State {
  std::deque<std::string> queued;
  int in_flight = 0;
  bool dropped_reported = false;
  EventPump* pump = nullptr;
};

EventPump::EventPump(WebKitWebView* view) : view_(view), state_(std::make_shared<State>()) {
  state_->pump = this;
}

EventPump::~EventPump() {
  state_->pump = nullptr;
  if (flush_source_ != 0)
    g_source_remove(flush_source_);
}

void EventPump::deliver(std::string messages) {
  auto& queued = state_->queued;
  if (queued.size() >= kMaxQueued) {
    queued.pop_front();
    if (!state_->dropped_reported) {
      std::fprintf(stderr, "tovira-kds: a page does not take its events; the oldest are dropped\n");
      state_->dropped_reported = true;
    }
  }
  queued.push_back(std::move(messages));
  schedule_flush();
}

void EventPump::clear() {
  state_->queued.clear();
}

void EventPump::schedule_flush() {
  if (flush_source_ == 0 && state_->in_flight < kMaxInFlight && !state_->queued.empty())
    flush_source_ = g_idle_add(on_flush_due, this);
}

gboolean EventPump::on_flush_due(gpointer self) {
  auto& pump = *static_cast<EventPump*>(self);
  pump.flush_source_ = 0;
  pump.flush();
  return G_SOURCE_REMOVE;
}

void EventPump::flush() {
  auto& queued = state_->queued;
  if (queued.empty())
    return;
  // The queued arrays become one: "[a,b]" and "[c]" make "[a,b,c]".
  std::string all = "[";
  for (const auto& messages : queued) {
    if (messages.size() <= 2)
      continue;
    if (all.size() > 1)
      all += ',';
    all.append(messages, 1, messages.size() - 2);
  }
  all += ']';
  queued.clear();
  state_->dropped_reported = false;
  // Strings pass between the script worlds as they are, so the array travels
  // as the text of an event's detail.
  const std::string script =
      "window.dispatchEvent(new CustomEvent('tovira-event', {detail: " + json_string(all) + "}));";
  ++state_->in_flight;
  // The callback may come after this pump is gone; it holds the state only.
  auto held = std::make_unique<std::shared_ptr<State>>(state_);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      kBridgeWorld, nullptr, nullptr, on_evaluated, held.release());
}

void EventPump::on_evaluated(GObject* view, GAsyncResult* result, gpointer state) {
  const std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(state));
  GError* raw_error = nullptr;
  // The result and a failure (a page gone meanwhile) are of no use here.
  const GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  const GErrorPtr error(raw_error);
  State& shared = **held;
  --shared.in_flight;
  if (shared.pump != nullptr)
    shared.pump->schedule_flush();
}

}  // namespace tovira::shell::gtk
