#include "shell/gtk/ui_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
// GLib guards its main context with futex-based locks that the thread
// sanitizer cannot see, so it takes the context's own bookkeeping for races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so\n";
}
#endif

namespace tovira::shell::gtk {
namespace {

// Runs the default main context on this thread, as the UI thread does, until
// `quit` is called from a job.
class MainLoop {
 public:
  MainLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~MainLoop() { g_main_loop_unref(loop_); }
  void run() { g_main_loop_run(loop_); }
  void quit() { g_main_loop_quit(loop_); }

 private:
  GMainLoop* loop_;
};

TEST(UiThread, JobsPostedFromOtherThreadsRunOnTheLoopThreadInOrder) {
  MainLoop loop;
  const auto loop_thread = std::this_thread::get_id();
  std::vector<int> ran;
  bool all_on_loop_thread = true;
  std::thread worker([&] {
    EXPECT_FALSE(on_ui_thread());
    for (int i = 0; i < 100; ++i) {
      post_to_ui_thread([&, i] {
        ran.push_back(i);
        all_on_loop_thread =
            all_on_loop_thread && std::this_thread::get_id() == loop_thread && on_ui_thread();
      });
    }
    post_to_ui_thread([&] { loop.quit(); });
  });
  loop.run();
  worker.join();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(ran[i], i);
  EXPECT_TRUE(all_on_loop_thread);
}

TEST(UiThread, NeverRunsAJobInlineEvenOnTheLoopThread) {
  MainLoop loop;
  std::vector<std::string> order;
  post_to_ui_thread([&] {
    post_to_ui_thread([&] {
      order.push_back("posted");
      loop.quit();
    });
    order.push_back("after post");
  });
  loop.run();
  EXPECT_EQ(order, (std::vector<std::string>{"after post", "posted"}));
}

TEST(UiThread, AThrowingJobDoesNotStopLaterJobsAndEveryJobIsReleased) {
  MainLoop loop;
  auto witness = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = witness;
  bool later_ran = false;
  post_to_ui_thread([witness = std::move(witness)] { throw std::runtime_error("job failed"); });
  post_to_ui_thread([&] {
    later_ran = true;
    loop.quit();
  });
  loop.run();
  EXPECT_TRUE(later_ran);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace tovira::shell::gtk
