#include "shell/decode_slots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace tovira::shell {
namespace {

using namespace std::chrono_literals;

// Jobs that note how many run at once and in which order they start.
class Jobs {
 public:
  std::function<void()> job(int number, std::latch* hold = nullptr) {
    return [this, number, hold] {
      const int now = ++running_;
      int seen = peak_.load();
      while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
      }
      {
        std::lock_guard lock(mutex_);
        started_.push_back(number);
      }
      if (hold != nullptr)
        hold->wait();
      --running_;
    };
  }
  // Whether `count` jobs run at once within a generous bound.
  bool reach_running(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (running_.load() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return running_.load() == count;
  }
  int peak() const { return peak_.load(); }
  std::vector<int> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  std::atomic<int> running_{0};
  std::atomic<int> peak_{0};
  std::mutex mutex_;
  std::vector<int> started_;
};

TEST(DecodeSlotsTest, AFreeSlotRunsTheJobOnTheCallingThread) {
  DecodeSlots slots(2);
  Jobs jobs;
  for (int number = 1; number <= 3; ++number)
    slots.run(jobs.job(number));
  EXPECT_EQ(jobs.started(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(jobs.peak(), 1);
}

TEST(DecodeSlotsTest, JobsBeyondTheSlotsWaitWithoutHoldingTheirThread) {
  DecodeSlots slots(2);
  Jobs jobs;
  std::latch hold(1);
  std::thread first([&] { slots.run(jobs.job(1, &hold)); });
  std::thread second([&] { slots.run(jobs.job(2, &hold)); });
  ASSERT_TRUE(jobs.reach_running(2));

  // Both slots are taken: these return at once, their jobs not yet started.
  slots.run(jobs.job(3));
  slots.run(jobs.job(4));
  slots.run(jobs.job(5));
  EXPECT_EQ(jobs.started().size(), 2u);

  // The threads that finish run the waiting jobs, two at most at once.
  hold.count_down();
  first.join();
  second.join();
  auto started = jobs.started();
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(jobs.peak(), 2);

  // Every slot is free again.
  slots.run(jobs.job(6));
  EXPECT_EQ(jobs.started().size(), 6u);
}

TEST(DecodeSlotsTest, WaitingJobsRunInTheOrderTheyCame) {
  DecodeSlots slots(1);
  Jobs jobs;
  std::latch hold(1);
  std::thread first([&] { slots.run(jobs.job(1, &hold)); });
  ASSERT_TRUE(jobs.reach_running(1));
  for (int number = 2; number <= 4; ++number)
    slots.run(jobs.job(number));
  hold.count_down();
  first.join();
  EXPECT_EQ(jobs.started(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(jobs.peak(), 1);
}

}  // namespace
}  // namespace tovira::shell
