/*
 * Tests how CommandScheduler runs each CommandRow according to its RunsOn value. ui_thread and
 * ui_thread_in_command_order run on the submitting thread when nothing is queued ahead.
 * command_thread and task_pool rows run on other threads, and database_queue rows go through the
 * executor installed with set_database_queue. Journal records each run's name and thread under a
 * mutex, because handlers run on several threads. Each test ends the scheduler's scope before
 * checking, so the checks run after its destructor has waited for outstanding calls.
 */
#include "calls/command_scheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/task_pool.hpp"

namespace tovira::calls {
namespace {

using namespace std::chrono_literals;

// Notes, in order, which row ran and on which thread.
class Journal {
 public:
  Handler note(std::string name) {
    // The handler captures this, so the Journal must outlive every call; it records before
    // replying.
    return [this, name = std::move(name)](Call call) {
      {
        std::lock_guard lock(mutex_);
        entries_.push_back({name, std::this_thread::get_id()});
      }
      call.reply(json_null());
    };
  }
  struct Entry {
    std::string name;
    std::thread::id thread;
  };
  // Returns a copy taken under the lock, so callers can read it while handlers still run.
  std::vector<Entry> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The reply discards the answer; the tests observe runs through the Journal only.
Call call() {
  return Call{nlohmann::json::object(), "main", [](Answer) {}, std::chrono::steady_clock::now(),
              "d0"};
}

TEST(CommandSchedulerTest, EachRowRunsWhereItSays) {
  Journal journal;
  const CommandRow ui{"ui", RunsOn::ui_thread, journal.note("ui")};
  const CommandRow ordered{"ordered", RunsOn::ui_thread_in_command_order, journal.note("ordered")};
  const CommandRow serial{"serial", RunsOn::command_thread, journal.note("serial")};
  const CommandRow pooled{"pooled", RunsOn::task_pool, journal.note("pooled")};
  TaskPool tasks;
  {
    CommandScheduler scheduler(tasks);
    scheduler.submit(ui, call());
    scheduler.submit(ordered, call());
    // Inline rows have answered before submit returns.
    ASSERT_EQ(journal.entries().size(), 2u);
    scheduler.submit(serial, call());
    scheduler.submit(pooled, call());
  }
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 4u);
  const auto here = std::this_thread::get_id();
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    // Only the two UI rows may have run on the test thread; the serial and pooled rows must not.
    EXPECT_EQ(entry.thread == here, entry.name == "ui" || entry.name == "ordered");
  }
}

TEST(CommandSchedulerTest, CommandOrderHoldsWhileTheCommandThreadIsBusy) {
  Journal journal;
  std::promise<void> release;
  auto released = release.get_future().share();
  // The row blocks on a shared future, so the command thread stays busy until the test releases
  // it.
  const CommandRow slow{"slow", RunsOn::command_thread, [&journal, released](Call call) {
                          released.wait();
                          journal.note("slow")(std::move(call));
                        }};
  const CommandRow ordered{"ordered", RunsOn::ui_thread_in_command_order, journal.note("ordered")};
  TaskPool tasks;
  {
    CommandScheduler scheduler(tasks);
    scheduler.submit(slow, call());
    scheduler.submit(ordered, call());
    // The ordered row must wait behind the slow one even though it runs on the UI thread.
    EXPECT_TRUE(journal.entries().empty()) << "ran ahead of a command queued before it";
    // Release comes before the scope ends; otherwise the destructor would wait on a call that
    // never finishes.
    release.set_value();
  }
  const auto entries = journal.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "slow");
  EXPECT_EQ(entries[1].name, "ordered");
}

TEST(CommandSchedulerTest, DatabaseQueueRowsGoThroughItsExecutor) {
  Journal journal;
  const CommandRow queued{"queued", RunsOn::database_queue, journal.note("queued")};
  TaskPool tasks;
  std::vector<std::string> labels;
  {
    CommandScheduler scheduler(tasks);
    // The executor receives the call and its handler and must run the handler eventually; this one
    // records the label and hands the work to the pool.
    scheduler.set_database_queue([&](Call call, Handler run) {
      labels.push_back(call.window_label);
      // tasks is declared before the scheduler, so it outlives it and the posted work it holds.
      tasks.post(
          [call = std::move(call), run = std::move(run)]() mutable { run(std::move(call)); });
    });
    scheduler.submit(queued, call());
  }
  EXPECT_EQ(labels, std::vector<std::string>{"main"});
  EXPECT_EQ(journal.entries().size(), 1u);
}

TEST(CommandSchedulerTest, DestructionWaitsForCallsRunningElsewhere) {
  std::atomic<bool> finished{false};
  const CommandRow slow{"slow", RunsOn::task_pool, [&](Call call) {
                          // The sleep keeps the call running past the end of the scope below.
                          std::this_thread::sleep_for(200ms);
                          finished = true;
                          call.reply(json_null());
                        }};
  TaskPool tasks;
  {
    CommandScheduler scheduler(tasks);
    scheduler.submit(slow, call());
  }
  // finished being true shows the destructor waited for the pooled call to return.
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace tovira::calls
