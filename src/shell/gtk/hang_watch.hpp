#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tovira::shell::gtk {

// Notices a page that stopped responding: every couple of seconds it runs an
// empty script in the page's process, and when one has not come back within
// the limit, the page is hung (a script that never yields) and `hung` runs,
// once per hang. UI thread only; the view must outlive the watch.
class HangWatch {
 public:
  static constexpr std::chrono::seconds kLimit{10};

  HangWatch(WebKitWebView* view, const char* world, std::function<void()> hung);
  ~HangWatch();
  HangWatch(const HangWatch&) = delete;
  HangWatch& operator=(const HangWatch&) = delete;

  // The page's process was replaced (ended, or a new one started): a probe
  // still out will not come back and is not waited for.
  void reset();

 private:
  struct Probe;
  static gboolean on_tick(gpointer self);
  static void on_probed(GObject* view, GAsyncResult* result, gpointer probe);
  void tick();

  WebKitWebView* view_;
  const char* world_;
  std::function<void()> hung_;
  // The probe out, if any; its callback holds it too and may come after
  // this watch is gone.
  std::shared_ptr<Probe> probe_;
  guint tick_source_ = 0;
};

}  // namespace tovira::shell::gtk
