/*
 * A WindowHost for tests, made of an in-memory map of labels to titles, one fixed 1920 by 1080
 * screen and a text log of actions. Jobs given to post_to_ui run in order on the double's own
 * thread. Tests read the log, the created requests and the off-thread flag through accessors that
 * copy under the same mutex.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/window_host.hpp"

namespace tovira::shell::testing {

// A window shell with its own UI thread and a set of window labels. It refuses
// a second window with the same label the way the real shell does, and
// records whether any window call came from outside a posted job.
class WindowHostDouble : public WindowHost {
 public:
  // ui_ is the last member, so the mutex, condition variable and queue that run_ui uses are
  // already built when the thread starts.
  WindowHostDouble() : ui_([this] { run_ui(); }) {}
  // Setting stopping_ under the lock keeps the wakeup from being lost between the thread's check
  // and its wait.
  ~WindowHostDouble() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    ui_.join();
  }

  void post_to_ui(std::function<void()> job) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }

  // has_window, create_window and the recorded actions check the calling thread; title,
  // window_state and the monitor and label queries do not.
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    note_thread();
    return windows_.count(std::string(label)) != 0;
  }
  std::optional<std::string> title(std::string_view label) override {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(std::string(label));
    if (found == windows_.end())
      return std::nullopt;
    return found->second;
  }
  void show(std::string_view label) override { record("show " + std::string(label)); }
  void focus(std::string_view label) override { record("focus " + std::string(label)); }
  Status create_window(const WindowRequest& request) override {
    std::lock_guard lock(mutex_);
    note_thread();
    // Only ASCII letters, digits and the four signs pass here, with the same error text
    // check_window_label gives.
    for (const char c : request.label) {
      const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || c == '-' || c == '/' || c == ':' || c == '_';
      if (!allowed) {
        return Error{
            "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, "
            "`:` and `_`."};
      }
    }
    // A taken label fails without logging an event or keeping the request.
    if (!windows_.emplace(request.label, request.title).second) {
      return Error{"a window with label `" + request.label + "` already exists"};
    }
    created_.push_back(request);
    events_.push_back("create " + request.label);
    return ok_status();
  }

  std::optional<WindowState> window_state(std::string_view label) override {
    std::lock_guard lock(mutex_);
    if (windows_.count(std::string(label)) == 0)
      return std::nullopt;
    return WindowState{};
  }
  std::vector<std::string> window_labels() override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, title] : windows_)
      labels.push_back(label);
    return labels;
  }
  std::optional<MonitorInfo> monitor_of_window(std::string_view label) override {
    // Goes through window_state, which takes the lock itself, so this method must not hold it.
    return window_state(label) ? std::optional(screen()) : std::nullopt;
  }
  std::optional<MonitorInfo> primary_monitor() override { return screen(); }
  std::optional<MonitorInfo> monitor_at(Position point) override {
    const MonitorInfo only = screen();
    // Bounds are half-open: (1919, 1079) is on the screen, while (1920, 0) and any negative point
    // are not.
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < only.size.width &&
                        point.y < only.size.height;
    return inside ? std::optional(only) : std::nullopt;
  }
  std::vector<MonitorInfo> monitors() override { return {screen()}; }
  Position cursor_position() override { return {}; }
  void toggle_maximize(std::string_view label) override {
    record("toggle maximize " + std::string(label));
  }
  void toggle_devtools(std::string_view label) override {
    record("toggle devtools " + std::string(label));
  }

  // One screen of 1920 x 1080.
  static MonitorInfo screen() {
    MonitorInfo monitor;
    monitor.size = {1920, 1080};
    monitor.work_size = {1920, 1080};
    return monitor;
  }

  // Test side.
  void add_window(const std::string& label, const std::string& title = "") {
    // emplace leaves an existing label and its title untouched, and nothing is logged or
    // thread-checked.
    std::lock_guard lock(mutex_);
    windows_.emplace(label, title);
  }
  void close_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<WindowRequest> created() {
    std::lock_guard lock(mutex_);
    return created_;
  }
  bool called_off_ui_thread() {
    std::lock_guard lock(mutex_);
    return off_ui_thread_;
  }

 private:
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    note_thread();
    events_.push_back(std::move(event));
  }
  void note_thread() {
    // Must be called with mutex_ held, since off_ui_thread_ is guarded by it.
    if (std::this_thread::get_id() != ui_.get_id())
      off_ui_thread_ = true;
  }
  void run_ui() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // The wait ends only when stopping or when there is work, so an empty queue here means
      // stopping. Jobs queued before shutdown still all run.
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty())
        return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // Unlocking around the job lets it call back into this host, whose methods lock the same
      // non-recursive mutex.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::map<std::string, std::string> windows_;  // label to title
  std::vector<WindowRequest> created_;
  std::vector<std::string> events_;
  bool off_ui_thread_ = false;
  std::thread ui_;
};

}  // namespace tovira::shell::testing
