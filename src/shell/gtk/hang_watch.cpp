/*
 * Detects an unresponsive web process by running the script "0" in the given world every two
 * seconds, and calls `hung` once when a probe stays unanswered for kLimit. Each probe is a shared
 * record held by both the watch and its evaluation callback. A late answer therefore marks a
 * record that `reset` may already have dropped, and the next tick sends a fresh probe.
 */
#include "shell/gtk/hang_watch.hpp"

#include <utility>

#include "support/glib_handles.hpp"

namespace tovira::shell::gtk {
namespace {

constexpr guint kTickSeconds = 2;

}  // namespace

struct HangWatch::Probe {
  std::chrono::steady_clock::time_point sent;
  bool answered = false;
  bool reported = false;
};

HangWatch::HangWatch(WebKitWebView* view, const char* world, std::function<void()> hung)
    : view_(view), world_(world), hung_(std::move(hung)) {
  tick_source_ = g_timeout_add_seconds(kTickSeconds, on_tick, this);
}

HangWatch::~HangWatch() {
  g_source_remove(tick_source_);
}

void HangWatch::reset() {
  probe_.reset();
}

gboolean HangWatch::on_tick(gpointer self) {
  static_cast<HangWatch*>(self)->tick();
  return G_SOURCE_CONTINUE;
}

// While a probe is outstanding no new one is sent, and its hang is reported only once.
void HangWatch::tick() {
  if (probe_ && !probe_->answered) {
    if (!probe_->reported && std::chrono::steady_clock::now() - probe_->sent >= kLimit) {
      probe_->reported = true;
      hung_();
    }
    return;
  }
  // Each tick after an answer starts a fresh probe, so `sent` measures only this run.
  probe_ = std::make_shared<Probe>();
  probe_->sent = std::chrono::steady_clock::now();
  auto held = std::make_unique<std::shared_ptr<Probe>>(probe_);
  webkit_web_view_evaluate_javascript(view_, "0", 1, world_, nullptr, nullptr, on_probed,
                                      held.release());
}

void HangWatch::on_probed(GObject* view, GAsyncResult* result, gpointer probe) {
  const std::unique_ptr<std::shared_ptr<Probe>> held(static_cast<std::shared_ptr<Probe>*>(probe));
  GError* raw_error = nullptr;
  // Answered or failed (no document yet, a process gone): either way the
  // process came back to it.
  const GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  const GErrorPtr error(raw_error);
  (**held).answered = true;
}

}  // namespace tovira::shell::gtk
