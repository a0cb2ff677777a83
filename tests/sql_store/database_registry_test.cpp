/*
 * Tests DatabaseRegistry, which maps connection-string names to pools. Readers from read() share
 * access, while insert needs sole access and queues behind any reader holding it. Once an insert
 * is waiting, later readers queue behind it, so a command that arrives after a load sees the
 * loaded pool. shut_down hands back the registered pools and makes a still-waiting insert fail.
 * waiting() exposes the queue length so tests can order their threads.
 */
#include "sql_store/database_registry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "temp_config_dir.hpp"

namespace tovira::sql_store {
namespace {

using testing::TempConfigDir;

class DatabaseRegistryTest : public TempConfigDir {
 protected:
  std::shared_ptr<DatabasePool> new_pool() {
    // "?mode=rwc" lets the pool create r.db, which this fixture does not make beforehand; each
    // call opens a separate pool on the same file.
    auto options = parse_connection_string("sqlite:" + (root() / "r.db").string() + "?mode=rwc");
    auto pool = DatabasePool::open(options.value());
    EXPECT_TRUE(pool.ok()) << pool.error();
    return pool.value();
  }

  void wait_queued(std::size_t count) {
    while (registry_.waiting() < count)
      std::this_thread::yield();
  }

  DatabaseRegistry registry_;
};

TEST_F(DatabaseRegistryTest, InsertReplacesAndHandsBackThePreviousPool) {
  auto first = new_pool();
  auto second = new_pool();
  // The first insert has nothing to replace and returns nullptr; the second hands back the pool it
  // replaced.
  EXPECT_EQ(registry_.insert("sqlite:r.db", first).value(), nullptr);
  EXPECT_EQ(registry_.insert("sqlite:r.db", second).value(), first);
  const auto reader = registry_.read();
  EXPECT_EQ(reader.find("sqlite:r.db"), second.get());
  // Names match exactly: a name that differs only in letter case is not found.
  EXPECT_EQ(reader.find("sqlite:r.dB"), nullptr);
  EXPECT_EQ(reader.names(), std::vector<std::string>{"sqlite:r.db"});
}

TEST_F(DatabaseRegistryTest, AWaitingLoadHoldsBackLaterCommands) {
  auto pool = new_pool();
  std::mutex journal_mutex;
  std::vector<std::string> journal;
  auto note = [&](const char* entry) {
    std::lock_guard lock(journal_mutex);
    journal.push_back(entry);
  };

  // A running command holds read access, so the insert below must queue.
  auto running = std::make_unique<DatabaseRegistry::Reader>(registry_.read());
  std::thread load([&] { EXPECT_TRUE(registry_.insert("sqlite:r.db", pool).ok()); });
  wait_queued(1);
  // Started only once the load is queued, so this reader arrives after it.
  std::thread later([&] {
    const auto reader = registry_.read();
    note(reader.find("sqlite:r.db") != nullptr ? "later command sees the pool" : "later command");
  });
  wait_queued(2);
  {
    std::lock_guard lock(journal_mutex);
    // Nothing has run yet: the later reader has not slipped ahead of the waiting load.
    EXPECT_TRUE(journal.empty());
  }
  // Releasing the first reader lets the load insert, and then the later reader gets in.
  running.reset();
  load.join();
  later.join();
  // The later command got in only after the load had inserted its pool.
  EXPECT_EQ(journal, std::vector<std::string>{"later command sees the pool"});
}

TEST_F(DatabaseRegistryTest, ShutDownGetsPastAWaitingLoadAndRefusesIt) {
  auto pool = new_pool();
  auto replacement = new_pool();
  ASSERT_TRUE(registry_.insert("sqlite:r.db", pool).ok());
  // A command holds the registry and a load waits behind it.
  auto running = std::make_unique<DatabaseRegistry::Reader>(registry_.read());
  auto load =
      std::async(std::launch::async, [&] { return registry_.insert("sqlite:r.db", replacement); });
  wait_queued(1);

  // shut_down returns the registered pool while a reader is still held and a load is queued.
  EXPECT_EQ(registry_.shut_down(), std::vector<std::shared_ptr<DatabasePool>>{pool});
  running.reset();
  const auto refused = load.get();
  ASSERT_FALSE(refused.ok());
  // The refused load gets the closed-pool error, and the registry still maps the name to the
  // original pool.
  EXPECT_EQ(refused.error(), "attempted to acquire a connection on a closed pool");
  EXPECT_EQ(registry_.read().find("sqlite:r.db"), pool.get());
}

}  // namespace
}  // namespace tovira::sql_store
