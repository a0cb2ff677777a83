/*
 * Tests DatabaseAdmission, which runs submitted jobs on a TaskPool while capping how many jobs for
 * one database run at once. Jobs over the cap wait and start in submission order. Jobs for another
 * database, and jobs with no database, are not held behind them. Destroying the admission object
 * blocks until every queued job has run. Gate supplies jobs that block their worker until the test
 * opens it, counting how many are held and recording the order they start in.
 */
#include "sql_store/database_admission.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/task_pool.hpp"

namespace tovira::sql_store {
namespace {

// Jobs that hold their worker until the test lets them go, noting the order in
// which they start.
class Gate {
 public:
  // Records the start and raises holding_ before blocking, and notifies so wait_holding sees the
  // rise. Once open_ is set it stays true, so jobs starting later pass straight through.
  std::function<void()> job(std::string name) {
    return [this, name = std::move(name)] {
      std::unique_lock lock(mutex_);
      order_.push_back(name);
      ++holding_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      --holding_;
    };
  }
  // Gives up after ten seconds and returns false, so an ASSERT fails the test instead of hanging
  // it.
  bool wait_holding(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return holding_ == count; });
  }
  int holding() {
    std::lock_guard lock(mutex_);
    return holding_;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> order() {
    std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int holding_ = 0;
  bool open_ = false;
  std::vector<std::string> order_;
};

TEST(DatabaseAdmissionTest, LetsInAsManyPerDatabaseAsAllowedAndTheRestInOrder) {
  Gate busy;
  Gate other;
  TaskPool tasks;
  {
    // Cap of 2 per database: a1 and a2 start and block, while a3 and a4 must wait their turn.
    DatabaseAdmission admission(tasks, 2);
    for (const char* name : {"a1", "a2", "a3", "a4"})
      admission.submit("a.db", busy.job(name));
    ASSERT_TRUE(busy.wait_holding(2));
    // Another database, and a job that names none, are not held up.
    admission.submit("b.db", other.job("b1"));
    admission.submit(std::nullopt, other.job("loose"));
    // A separate gate shows b1 and the loose job running while both a.db slots stay occupied. If
    // they were queued behind a.db, this would time out.
    EXPECT_TRUE(other.wait_holding(2));
    EXPECT_EQ(busy.holding(), 2) << "a third job of a.db was let in";
    // Both gates open before the scope ends, so the admission destructor's wait can finish.
    busy.open();
    other.open();
  }
  // Read after the scope closes, when destruction has waited for all four jobs.
  const auto order = busy.order();
  ASSERT_EQ(order.size(), 4u);
  // The two waiting ones start in the order they came, after the first two.
  EXPECT_EQ(std::vector<std::string>(order.begin() + 2, order.end()),
            (std::vector<std::string>{"a3", "a4"}));
}

TEST(DatabaseAdmissionTest, DestructionWaitsForTheWholeQueue) {
  Gate gate;
  TaskPool tasks;
  std::thread opener;
  {
    // Cap of 1, so job "1" runs and "2" and "3" queue behind it.
    DatabaseAdmission admission(tasks, 1);
    for (const char* name : {"1", "2", "3"})
      admission.submit("x.db", gate.job(name));
    ASSERT_TRUE(gate.wait_holding(1));
    // Opens the gate 100 ms later, by which time the scope below has begun destroying the
    // admission. The destructor must block until the queue is drained, and only then is the opener
    // joined.
    opener = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      gate.open();
    });
  }
  opener.join();
  // All three started, in order, so destruction neither dropped nor reordered queued jobs.
  EXPECT_EQ(gate.order(), (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
}  // namespace tovira::sql_store
