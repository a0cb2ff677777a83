/*
 * Tests FairSharedMutex through std::shared_lock and std::unique_lock. Readers share the lock, and
 * waiters are let in in the order they queued. A queued writer therefore holds back readers that
 * come after it, and readers queued before a writer go first. Writers are also checked to exclude
 * everyone under load. waiting() reports the queue length, which the tests poll to fix the order
 * threads arrive in.
 */
#include "sql_store/fair_shared_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovira::sql_store {
namespace {

// Records the order in which threads got the lock.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Waits until `count` threads stand in the lock's queue.
void wait_queued(const FairSharedMutex& lock, std::size_t count) {
  while (lock.waiting() < count)
    std::this_thread::yield();
}

TEST(FairSharedMutex, ReadersShareTheLock) {
  FairSharedMutex lock;
  std::shared_lock first(lock);
  std::atomic<bool> second_in{false};
  std::thread reader([&] {
    std::shared_lock second(lock);
    second_in = true;
  });
  // The second reader can finish only if it gets in while the first still holds the lock.
  reader.join();  // would hang if readers excluded each other
  EXPECT_TRUE(second_in);
}

TEST(FairSharedMutex, WaitingWriterBlocksLaterReaders) {
  FairSharedMutex lock;
  Journal journal;
  auto early = std::make_unique<std::shared_lock<FairSharedMutex>>(lock);

  std::thread writer([&] {
    std::unique_lock exclusive(lock);
    journal.add("writer");
  });
  // The writer is queued behind the early reader before the late reader starts.
  wait_queued(lock, 1);
  std::thread late_reader([&] {
    std::shared_lock shared(lock);
    journal.add("late reader");
  });
  wait_queued(lock, 2);
  // The late reader must not slip past the waiting writer while the early
  // reader still holds the lock.
  EXPECT_TRUE(journal.entries().empty());
  early.reset();
  writer.join();
  late_reader.join();
  // The writer, queued first, gets the lock before the late reader even though readers could have
  // shared with the early one.
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"writer", "late reader"}));
}

TEST(FairSharedMutex, ReadersQueuedBeforeAWriterGoFirst) {
  FairSharedMutex lock;
  Journal journal;
  // A writer holds the lock, so the reader and the writer below both queue, the reader first.
  auto holder = std::make_unique<std::unique_lock<FairSharedMutex>>(lock);

  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    std::shared_lock shared(lock);
    journal.add("reader");
  });
  wait_queued(lock, 1);
  threads.emplace_back([&] {
    std::unique_lock exclusive(lock);
    journal.add("writer");
  });
  wait_queued(lock, 2);
  holder.reset();
  for (auto& thread : threads)
    thread.join();
  // The queued reader goes before the queued writer, by arrival order and not by preferring
  // writers.
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"reader", "writer"}));
}

TEST(FairSharedMutex, ExclusiveHoldersNeverOverlap) {
  FairSharedMutex lock;
  int counter = 0;  // plain int: TSan reports any unprotected overlap
  std::atomic<int> readers_inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // For each thread, i runs over 500 consecutive values, so (i + t) % 4 == 0 holds exactly 125
      // times; for t = 1 those are i = 3, 7, 11 and so on. That gives 8 × 125 = 1000 exclusive
      // increments.
      for (int i = 0; i < 500; ++i) {
        if ((i + t) % 4 == 0) {
          std::unique_lock exclusive(lock);
          // A writer that finds any reader inside the shared section records an overlap.
          if (readers_inside.load() != 0)
            overlap = true;
          ++counter;
        } else {
          std::shared_lock shared(lock);
          ++readers_inside;
          // A plain read of counter, which would race with a writer's increment if exclusion
          // failed.
          [[maybe_unused]] const int seen = counter;
          --readers_inside;
        }
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(counter, 8 * 500 / 4);
}

}  // namespace
}  // namespace tovira::sql_store
