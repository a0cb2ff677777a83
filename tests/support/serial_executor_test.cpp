/*
 * Checks that SerialExecutor runs 200 posted jobs in post order, never two at once, and finishes
 * them all before its destructor returns, and that idle() stays false while any job is queued or
 * running.
 */
#include "support/serial_executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace tovira {
namespace {

TEST(SerialExecutor, RunsJobsOneAtATimeInPostOrderAndDrainsOnDestruction) {
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  {
    SerialExecutor executor;
    for (int i = 0; i < 200; ++i) {
      executor.post([&, i] {
        // fetch_add returns the count before this job, so a nonzero result means another job is
        // still in progress.
        if (running.fetch_add(1) != 0)
          overlapped = true;
        order.push_back(i);
        running.fetch_sub(1);
      });
    }
  }
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
}

TEST(SerialExecutor, IsIdleOnlyWhenNothingIsQueuedOrRunning) {
  SerialExecutor executor;
  EXPECT_TRUE(executor.idle());
  std::mutex gate;
  std::unique_lock hold(gate);
  std::atomic<bool> started{false};
  executor.post([&] {
    started = true;
    std::lock_guard wait_for_test(gate);
  });
  executor.post([] {});
  EXPECT_FALSE(executor.idle());
  while (!started)
    std::this_thread::yield();
  EXPECT_FALSE(executor.idle());  // the first job is still running
  hold.unlock();
  std::atomic<bool> last_ran{false};
  executor.post([&] { last_ran = true; });
  while (!last_ran)
    std::this_thread::yield();
  // last_ran is set inside the job, before the executor can mark itself idle, so idle() has to be
  // polled separately.
  while (!executor.idle())
    std::this_thread::yield();
  EXPECT_TRUE(executor.idle());
}

}  // namespace
}  // namespace tovira
