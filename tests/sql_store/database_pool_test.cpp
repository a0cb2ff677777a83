/*
 * Tests DatabasePool, which hands out PooledConnection leases over one SQLite file. The tests
 * cover that one connection is opened up front and reused on return, that at most ten connections
 * exist by default, and that waiters are served first come first served and time out. They also
 * check that close wakes waiters and waits for leases, and can interrupt running statements.
 * Connections are dropped after ten idle minutes or thirty minutes of age, and a returned
 * connection still inside a transaction is rolled back or closed. Connection age is driven by an
 * injected ManualClock, while acquire timeouts are measured in real time.
 */
#include "sql_store/database_pool.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "temp_config_dir.hpp"

namespace tovira::sql_store {
namespace {

using namespace std::chrono_literals;
using testing::RawDatabase;
using testing::TempConfigDir;

// A clock the test moves by hand.
class ManualClock {
 public:
  // The lambda reads offset_ on every call, so each advance() moves the pool's idea of now from
  // the steady_clock epoch. The atomic lets the pool's background thread read it while the test
  // thread writes.
  PoolClock source() {
    return [this] { return std::chrono::steady_clock::time_point{} + offset_.load() * 1ms; };
  }
  void advance(std::chrono::milliseconds by) { offset_ += by.count(); }

 private:
  std::atomic<long long> offset_{0};
};

class DatabasePoolTest : public TempConfigDir {
 protected:
  // The file is created first because the pool's open fails on a missing file, as
  // OpenFailsWhenTheDatabaseCannotBeOpened shows.
  void SetUp() override {
    TempConfigDir::SetUp();
    auto parsed = parse_connection_string("sqlite:" + (root() / "pool.db").string());
    ASSERT_TRUE(parsed.ok());
    options_ = parsed.value();
    ASSERT_TRUE(Connection::open(options_, Creation::CreateInWal).ok());
  }

  // Returns nullptr after recording the failure, so callers crash visibly instead of using a bad
  // result.
  std::shared_ptr<DatabasePool> open_pool(PoolSettings settings = {}) {
    auto pool = DatabasePool::open(options_, settings, clock_.source());
    EXPECT_TRUE(pool.ok()) << pool.error();
    return pool.ok() ? pool.value() : nullptr;
  }

  // Spins until at least `waiting` acquirers are blocked in the pool. This lets a test know a
  // thread is in line before starting the next step.
  static void wait_for_line(const DatabasePool& pool, std::size_t waiting) {
    while (pool.stats().waiting < waiting)
      std::this_thread::yield();
  }

  // Marks a connection so a test can tell it apart from a newly opened one:
  // temporary tables belong to their connection.
  static void mark(Connection& connection) {
    // SQLite keeps a temporary table private to the connection that made it, so this marker
    // survives only on this exact connection.
    ASSERT_EQ(
        sqlite3_exec(connection.handle(), "CREATE TEMP TABLE marker(x)", nullptr, nullptr, nullptr),
        SQLITE_OK);
  }
  static bool marked(Connection& connection) {
    return sqlite3_exec(connection.handle(), "SELECT * FROM temp.marker", nullptr, nullptr,
                        nullptr) == SQLITE_OK;
  }

  ConnectionOptions options_;
  ManualClock clock_;
};

// A new pool opens exactly one connection and holds it idle.
TEST_F(DatabasePoolTest, OpensOneConnectionAndKeepsItIdle) {
  auto pool = open_pool();
  const auto stats = pool->stats();
  EXPECT_EQ(stats.open, 1u);
  EXPECT_EQ(stats.idle, 1u);
}

TEST_F(DatabasePoolTest, OpenFailsWhenTheDatabaseCannotBeOpened) {
  auto parsed = parse_connection_string("sqlite:" + (root() / "absent.db").string());
  // No mode=rwc is given, so the absent file is not created and the engine's open error comes
  // through unchanged.
  auto pool = DatabasePool::open(parsed.value());
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error(), "error returned from database: (code: 14) unable to open database file");
}

TEST_F(DatabasePoolTest, ReusesAReturnedConnection) {
  auto pool = open_pool();
  {
    // The lease goes back to the pool at the end of the block.
    auto first = pool->acquire();
    ASSERT_TRUE(first.ok());
    mark(*first.value());
  }
  auto again = pool->acquire();
  ASSERT_TRUE(again.ok());
  // The marker is present, so the same connection was reused rather than a second one opened.
  EXPECT_TRUE(marked(*again.value()));
  EXPECT_EQ(pool->stats().open, 1u);
}

TEST_F(DatabasePoolTest, NeverOpensMoreThanTheMaximum) {
  auto pool = open_pool();
  std::vector<PooledConnection> held;
  for (int i = 0; i < 10; ++i) {
    auto lease = pool->acquire();
    ASSERT_TRUE(lease.ok()) << lease.error();
    held.push_back(std::move(lease).value());
  }
  EXPECT_EQ(pool->stats().open, 10u);

  // With ten leases held, the eleventh acquire has to wait, so it runs on another thread.
  auto eleventh = std::async(std::launch::async, [&] { return pool->acquire().ok(); });
  wait_for_line(*pool, 1);
  EXPECT_EQ(pool->stats().open, 10u);
  // Dropping one lease hands that connection to the waiter without opening an eleventh, so
  // peak_open stays at 10.
  held.pop_back();
  EXPECT_TRUE(eleventh.get());
  EXPECT_EQ(pool->stats().peak_open, 10u);
}

TEST_F(DatabasePoolTest, WaitingAcquirersAreServedInArrivalOrder) {
  PoolSettings settings;
  settings.max_connections = 1;
  auto pool = open_pool(settings);
  auto holder = std::make_unique<PooledConnection>(std::move(pool->acquire()).value());

  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 5; ++i) {
    waiters.emplace_back([&, i] {
      auto lease = pool->acquire();
      ASSERT_TRUE(lease.ok());
      std::lock_guard lock(order_mutex);
      order.push_back(i);
    });
    // Waiting for i + 1 in line before starting the next thread fixes the arrival order as 0 to 4.
    wait_for_line(*pool, static_cast<std::size_t>(i) + 1);
  }
  // Releasing the only connection lets each waiter take it in turn, returning it when its lambda
  // ends.
  holder.reset();
  for (auto& waiter : waiters)
    waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(DatabasePoolTest, AcquireTimesOutWhenNothingComesBack) {
  PoolSettings settings;
  settings.max_connections = 1;
  settings.acquire_timeout = 100ms;
  auto pool = open_pool(settings);
  auto holder = pool->acquire();
  ASSERT_TRUE(holder.ok());
  auto second = pool->acquire();
  // Fails after the 100 ms timeout because the held connection never comes back; the manual clock
  // was never advanced, so the wait ran on real time.
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "pool timed out while waiting for an open connection");
  // A waiter that timed out has left the line.
  EXPECT_EQ(pool->stats().waiting, 0u);
}

TEST_F(DatabasePoolTest, TimeAlreadySpentWaitingCountsAgainstTheTimeout) {
  PoolSettings settings;
  settings.max_connections = 1;
  settings.acquire_timeout = 10min;
  auto pool = open_pool(settings);
  auto holder = pool->acquire();
  ASSERT_TRUE(holder.ok());
  // Waited the whole timeout already: no time is left, so no wait at all.
  auto late = pool->acquire(std::chrono::steady_clock::now() - settings.acquire_timeout);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "pool timed out while waiting for an open connection");
  EXPECT_EQ(pool->stats().waiting, 0u);
}

TEST_F(DatabasePoolTest, CloseWakesWaitersAndWaitsForConnectionsInUse) {
  PoolSettings settings;
  settings.max_connections = 1;
  auto pool = open_pool(settings);
  auto holder = std::make_unique<PooledConnection>(std::move(pool->acquire()).value());

  auto waiter = std::async(std::launch::async, [&] {
    auto lease = pool->acquire();
    return lease.ok() ? std::string("acquired") : lease.error();
  });
  wait_for_line(*pool, 1);
  std::atomic<bool> close_returned{false};
  std::thread closer([&] {
    pool->close();
    close_returned = true;
  });
  // The waiter gets the closed-pool error while close itself is still blocked on the leased
  // connection.
  EXPECT_EQ(waiter.get(), "attempted to acquire a connection on a closed pool");
  // The connection in use has not come back, so close is still waiting.
  EXPECT_FALSE(close_returned);
  EXPECT_EQ(pool->stats().open, 1u);
  // Returning the lease is what lets close finish and bring the open count to 0.
  holder.reset();
  closer.join();
  EXPECT_EQ(pool->stats().open, 0u);

  auto after = pool->acquire();
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "attempted to acquire a connection on a closed pool");
  // Acquire stays refused after close.
  pool->close();  // a second close returns at once
}

TEST_F(DatabasePoolTest, AnInterruptingCloseEndsStatementsOnConnectionsInUse) {
  const char* endless =
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) FROM c";
  // A page may be closing the database already, waiting for the statement.
  for (const bool page_closing : {false, true}) {
    SCOPED_TRACE(page_closing ? "while a page closes it" : "open");
    auto pool = open_pool();
    auto lease = std::make_unique<PooledConnection>(std::move(pool->acquire()).value());
    std::thread page_close;
    if (page_closing) {
      // The plain close blocks on the leased connection; closed() turns true once it has started,
      // and the interrupting close then runs alongside it.
      page_close = std::thread([&] { pool->close(); });
      while (!pool->closed())
        std::this_thread::yield();
    }
    // Interrupts statements on connections that are still out, then waits like a plain close.
    std::thread exit_close([&] { pool->close(RunningStatements::interrupt); });
    // The first may start before or after an interrupt, the second surely
    // after one was spent on the first: as long as the connection is out,
    // each is interrupted.
    for (int statement = 0; statement < 2; ++statement) {
      EXPECT_EQ(sqlite3_exec((*lease)->handle(), endless, nullptr, nullptr, nullptr),
                SQLITE_INTERRUPT);
      EXPECT_EQ((*lease)->last_error().text, "error returned from database: (code: 9) interrupted");
    }
    // The lease has to come back before either close can return.
    lease.reset();
    exit_close.join();
    if (page_close.joinable())
      page_close.join();
    EXPECT_EQ(pool->stats().open, 0u);
  }
}

TEST_F(DatabasePoolTest, IdleConnectionsCloseAfterTenMinutes) {
  auto pool = open_pool();
  // At 9:59 the connection is still kept; one more second, exactly ten minutes, is enough for
  // reap_idle to close it.
  clock_.advance(9min + 59s);
  pool->reap_idle();
  EXPECT_EQ(pool->stats().open, 1u);
  clock_.advance(1s);
  pool->reap_idle();
  EXPECT_EQ(pool->stats().open, 0u);
  // The pool opens a new one on demand.
  EXPECT_TRUE(pool->acquire().ok());
  EXPECT_EQ(pool->stats().open, 1u);
}

TEST_F(DatabasePoolTest, TheMaintenanceThreadClosesIdleConnectionsByItself) {
  PoolSettings settings;
  // A 5 ms interval makes the background pass come soon after the clock passes the idle limit.
  settings.maintenance_interval = 5ms;
  auto pool = open_pool(settings);
  clock_.advance(10min);
  // Waits for the background pass; hangs (and the test runner times out) if
  // nothing ever reaps.
  while (pool->stats().open != 0)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(pool->stats().idle, 0u);
}

TEST_F(DatabasePoolTest, UseResetsTheIdleTime) {
  auto pool = open_pool();
  clock_.advance(9min);
  { ASSERT_TRUE(pool->acquire().ok()); }
  clock_.advance(9min);
  pool->reap_idle();
  EXPECT_EQ(pool->stats().open, 1u);
}

TEST_F(DatabasePoolTest, ConnectionsAreNotReusedAfterThirtyMinutes) {
  auto pool = open_pool();
  {
    auto lease = pool->acquire();
    mark(*lease.value());
  }
  // Kept busy, so the idle limit never applies; the lifetime does.
  for (int i = 0; i < 3; ++i) {
    clock_.advance(9min);
    auto lease = pool->acquire();
    EXPECT_TRUE(marked(*lease.value()));
  }
  // 27 + 3 = 30 minutes since opening, so the old connection is closed and a fresh, unmarked one
  // takes its place. The open count stays at 1.
  clock_.advance(3min);  // 30 minutes old
  auto lease = pool->acquire();
  ASSERT_TRUE(lease.ok());
  EXPECT_FALSE(marked(*lease.value()));
  EXPECT_EQ(pool->stats().open, 1u);
}

TEST_F(DatabasePoolTest, AnOldConnectionReturnedIsClosed) {
  auto pool = open_pool();
  {
    auto lease = pool->acquire();
    // Thirty minutes pass while the lease is out, so on return it is closed instead of going idle.
    clock_.advance(30min);
  }
  EXPECT_EQ(pool->stats().open, 0u);
}

// An authorizer that lets everything through except a rollback.
int refuse_rollback(void*, int action, const char* operation, const char*, const char*,
                    const char*) {
  // The third authorizer argument holds the transaction verb for SQLITE_TRANSACTION actions.
  return action == SQLITE_TRANSACTION && std::string_view{operation} == "ROLLBACK" ? SQLITE_DENY
                                                                                   : SQLITE_OK;
}

TEST_F(DatabasePoolTest, AConnectionLeftInATransactionIsRolledBackOrClosed) {
  // A separate handle on the pool's file, used as the second writer.
  RawDatabase other(root() / "pool.db");
  other.exec("CREATE TABLE t(x)");
  struct Case {
    bool rollback_refused;
    bool reused;
  };
  // In the normal case the pool rolls back and keeps the connection. When the authorizer denies
  // ROLLBACK, the pool closes it instead, and closing also ends the transaction.
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    // Clears earlier rounds so the column check below sees only this round's rows.
    other.exec("DELETE FROM t");
    auto pool = open_pool();
    {
      auto lease = pool->acquire();
      ASSERT_TRUE(lease.ok());
      mark(*lease.value());
      sqlite3* db = lease.value()->handle();
      ASSERT_EQ(sqlite3_exec(db, "BEGIN; INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
                SQLITE_OK);
      if (c.rollback_refused)
        sqlite3_set_authorizer(db, &refuse_rollback, nullptr);
    }
    EXPECT_EQ(pool->stats().open, c.reused ? 1u : 0u) << c.rollback_refused;
    // The write lock is gone with the transaction: another writer goes ahead
    // (this connection has no busy timeout, so a held lock fails it at once).
    EXPECT_EQ(sqlite3_exec(other.get(), "INSERT INTO t VALUES (2)", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << c.rollback_refused;
    // Only row 2 exists, so the insert of 1 was never committed in either case.
    EXPECT_EQ(other.column("SELECT x FROM t"), std::vector<std::string>{"2"});
    auto again = pool->acquire();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(marked(*again.value()), c.reused) << c.rollback_refused;
    // A nonzero autocommit value means the connection handed out next is not inside a transaction.
    EXPECT_NE(sqlite3_get_autocommit(again.value()->handle()), 0) << c.rollback_refused;
  }
}

}  // namespace
}  // namespace tovira::sql_store
