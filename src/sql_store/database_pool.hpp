#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sql_store/connection.hpp"
#include "sql_store/connection_options.hpp"
#include "support/result.hpp"

namespace tovira::sql_store {

struct PoolSettings {
  std::size_t max_connections = 10;
  // Counted from the start of the acquire, including the wait in line.
  std::chrono::milliseconds acquire_timeout = std::chrono::seconds(30);
  // Idle connections older than this are closed by the maintenance thread.
  std::chrono::milliseconds idle_timeout = std::chrono::minutes(10);
  // Older connections are closed instead of being handed out again.
  std::chrono::milliseconds max_lifetime = std::chrono::minutes(30);
  std::chrono::milliseconds maintenance_interval = std::chrono::minutes(1);
};

// The time source for idle and lifetime limits, so tests can move it forward.
using PoolClock = std::function<std::chrono::steady_clock::time_point()>;

// What a close does with the statements running on connections in use.
enum class RunningStatements {
  // Waits until they end by themselves (a page closing its database).
  finish,
  // Makes them fail with SQLite's "interrupted" error (the program's exit).
  interrupt,
};

class DatabasePool;

// A connection handed out by a pool; returns itself to the pool when it goes.
// The pool must outlive it.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&& other) noexcept;
  PooledConnection& operator=(PooledConnection&&) = delete;
  ~PooledConnection();

  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

 private:
  friend class DatabasePool;
  PooledConnection(DatabasePool& pool, std::unique_ptr<Connection> connection,
                   std::chrono::steady_clock::time_point created);

  DatabasePool* pool_;
  std::unique_ptr<Connection> connection_;
  std::chrono::steady_clock::time_point created_;
};

// Up to `max_connections` connections to one database, opened on demand and
// handed out one command at a time, to waiting acquirers in arrival order.
// Every member may be called from any thread.
class DatabasePool {
 public:
  struct Stats {
    std::size_t open = 0;  // idle plus handed out (plus being opened)
    std::size_t idle = 0;
    std::size_t peak_open = 0;
    std::size_t waiting = 0;  // acquirers in line
  };

  // Opens the pool and its first connection, which it checks and keeps idle,
  // so a database that cannot be opened fails here rather than later.
  static Result<std::shared_ptr<DatabasePool>> open(ConnectionOptions options,
                                                    PoolSettings settings = {},
                                                    PoolClock clock = {});

  DatabasePool(const DatabasePool&) = delete;
  DatabasePool& operator=(const DatabasePool&) = delete;
  // Closes the pool (see close()); every PooledConnection must be gone.
  ~DatabasePool();

  // A connection within the acquire timeout, or the engine's failure text
  // (timed out, closed pool, or why a new connection could not be opened).
  Result<PooledConnection> acquire();
  // As acquire(), with the timeout counted from `since`: a caller that has
  // already waited elsewhere (for admission, say) gets only the time left.
  Result<PooledConnection> acquire(std::chrono::steady_clock::time_point since);

  // Stops handing out connections, wakes every waiting acquirer with the
  // closed-pool error, closes the idle connections and waits until every
  // connection in use has come back and is closed. A second call returns at
  // once, unless it interrupts: then it interrupts and waits too.
  void close(RunningStatements running = RunningStatements::finish);
  bool closed() const;

  // Closes idle connections past the idle timeout or the lifetime. The
  // maintenance thread calls this; tests call it after moving the clock.
  void reap_idle();

  Stats stats() const;

 private:
  struct Idle {
    std::unique_ptr<Connection> connection;
    std::chrono::steady_clock::time_point created;
    std::chrono::steady_clock::time_point idle_since;
  };

  DatabasePool(ConnectionOptions options, PoolSettings settings, PoolClock clock);

  friend class PooledConnection;
  // Takes back a connection on the thread that used it. One whose open
  // transaction cannot be rolled back is closed instead of kept.
  void release(std::unique_ptr<Connection> connection,
               std::chrono::steady_clock::time_point created);
  bool expired_locked(const Idle& idle, std::chrono::steady_clock::time_point now) const;
  // Gives up a counted connection that will not be handed out.
  void forget_locked();
  void leave_line_locked(std::uint64_t ticket);
  void maintain();

  const ConnectionOptions options_;
  const PoolSettings settings_;
  const PoolClock clock_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint64_t> line_;  // tickets of waiting acquirers, oldest first
  std::uint64_t next_ticket_ = 0;
  std::vector<Idle> idle_;  // most recently returned last
  // Connections handed out. One leaves this list, under the lock, before it
  // can be closed, so an interrupt made under the lock never meets a closed one.
  std::vector<Connection*> in_use_;
  std::size_t open_ = 0;
  std::size_t peak_open_ = 0;
  bool closed_ = false;
  std::thread maintenance_;
};

}  // namespace tovira::sql_store
