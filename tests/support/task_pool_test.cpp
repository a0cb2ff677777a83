/*
 * Exercises TaskPool: blocked tasks must not delay a later one, threads stay within max_threads
 * while surplus tasks queue, the destructor runs every posted task, and workers retire after
 * idle_timeout.
 */
#include "support/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

namespace tovira {
namespace {

using namespace std::chrono_literals;

TEST(TaskPool, BlockedTasksDoNotHoldUpLaterOnes) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  constexpr int kBlocked = 20;
  std::latch all_blocked(kBlocked);
  std::promise<void> ran;
  // Declared last so that it is destroyed first: its destructor waits for the
  // workers, which use the objects above.
  TaskPool pool;
  for (int i = 0; i < kBlocked; ++i) {
    pool.post([&all_blocked, released] {
      all_blocked.count_down();
      released.wait();
    });
  }
  // This returns only once all 20 tasks are running at the same time, so the pool must have
  // started a thread for each.
  all_blocked.wait();

  pool.post([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
  // Unblocks the 20 workers; without this the pool's destructor would wait on them forever.
  release.set_value();
}

TEST(TaskPool, BeyondTheThreadLimitTasksQueueAndStillRun) {
  TaskPool pool(TaskPool::Limits{.max_threads = 2, .idle_timeout = 1s});
  std::atomic<int> done{0};
  for (int i = 0; i < 50; ++i)
    pool.post([&] { done.fetch_add(1); });
  EXPECT_LE(pool.thread_count(), 2u);
  // Polls up to 500 × 10 ms, about 5 s, for all 50 tasks to finish.
  for (int i = 0; i < 500 && done.load() < 50; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(done.load(), 50);
}

TEST(TaskPool, DestructorRunsEveryPostedTask) {
  std::atomic<int> done{0};
  {
    TaskPool pool(TaskPool::Limits{.max_threads = 1, .idle_timeout = 1s});
    for (int i = 0; i < 100; ++i)
      pool.post([&] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 100);
}

TEST(TaskPool, IdleWorkersRetire) {
  TaskPool pool(TaskPool::Limits{.max_threads = 8, .idle_timeout = 50ms});
  std::latch ran(4);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 4; ++i) {
    pool.post([&ran, released] {
      ran.count_down();
      released.wait();
    });
  }
  ran.wait();
  // Four tasks blocked at once under a limit of 8 need exactly four threads.
  EXPECT_EQ(pool.thread_count(), 4u);
  release.set_value();
  // With a 50 ms idle_timeout, the four freed workers should retire well within the 2 s polling
  // limit.
  for (int i = 0; i < 200 && pool.thread_count() > 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(pool.thread_count(), 0u);
}

}  // namespace
}  // namespace tovira
