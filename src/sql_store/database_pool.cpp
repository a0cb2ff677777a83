#include "sql_store/database_pool.hpp"

#include <algorithm>

#include "sql_store/store_errors.hpp"

namespace tovira::sql_store {

using std::chrono::steady_clock;

namespace {

// How often a close that interrupts repeats its interrupts while connections
// are still out: one reaches only a statement already running, since a
// statement that starts while none runs on its connection clears it.
constexpr std::chrono::milliseconds kInterruptRepeat{50};

}  // namespace

PooledConnection::PooledConnection(DatabasePool& pool, std::unique_ptr<Connection> connection,
                                   steady_clock::time_point created)
    : pool_(&pool), connection_(std::move(connection)), created_(created) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(other.pool_), connection_(std::move(other.connection_)), created_(other.created_) {}

PooledConnection::~PooledConnection() {
  if (connection_)
    pool_->release(std::move(connection_), created_);
}

DatabasePool::DatabasePool(ConnectionOptions options, PoolSettings settings, PoolClock clock)
    : options_(std::move(options)),
      settings_(settings),
      clock_(clock ? std::move(clock) : PoolClock{[] { return steady_clock::now(); }}) {}

Result<std::shared_ptr<DatabasePool>> DatabasePool::open(ConnectionOptions options,
                                                         PoolSettings settings, PoolClock clock) {
  std::shared_ptr<DatabasePool> pool(
      new DatabasePool(std::move(options), settings, std::move(clock)));
  // Opened and handed back at once, so a file that cannot be opened fails
  // the load rather than the first statement.
  TRY(pool->acquire());
  pool->maintenance_ = std::thread([raw = pool.get()] { raw->maintain(); });
  return pool;
}

DatabasePool::~DatabasePool() {
  close();
  if (maintenance_.joinable())
    maintenance_.join();
}

bool DatabasePool::expired_locked(const Idle& idle, steady_clock::time_point now) const {
  return now - idle.created >= settings_.max_lifetime ||
         now - idle.idle_since >= settings_.idle_timeout;
}

void DatabasePool::forget_locked() {
  --open_;
  changed_.notify_all();
}

void DatabasePool::leave_line_locked(std::uint64_t ticket) {
  line_.erase(std::find(line_.begin(), line_.end(), ticket));
  changed_.notify_all();
}

Result<PooledConnection> DatabasePool::acquire() {
  return acquire(steady_clock::now());
}

Result<PooledConnection> DatabasePool::acquire(steady_clock::time_point since) {
  const auto deadline = since + settings_.acquire_timeout;
  std::unique_lock lock(mutex_);
  if (closed_)
    return errors::pool_closed();
  const std::uint64_t ticket = next_ticket_++;
  line_.push_back(ticket);

  for (;;) {
    const bool my_turn = changed_.wait_until(lock, deadline, [&] {
      return closed_ ||
             (line_.front() == ticket && (!idle_.empty() || open_ < settings_.max_connections));
    });
    if (closed_) {
      leave_line_locked(ticket);
      return errors::pool_closed();
    }
    if (!my_turn) {
      leave_line_locked(ticket);
      return errors::pool_timed_out();
    }

    if (!idle_.empty()) {
      Idle candidate = std::move(idle_.back());
      idle_.pop_back();
      // Keep our place at the head of the line while the connection is checked
      // outside the lock, so nobody overtakes us.
      const bool fresh = !expired_locked(candidate, clock_());
      lock.unlock();
      const bool usable = fresh && candidate.connection->ping();
      if (!usable)
        candidate.connection.reset();
      lock.lock();
      if (!usable) {
        forget_locked();
        continue;
      }
      leave_line_locked(ticket);
      if (closed_) {
        lock.unlock();
        candidate.connection.reset();
        lock.lock();
        forget_locked();
        return errors::pool_closed();
      }
      in_use_.push_back(candidate.connection.get());
      return PooledConnection(*this, std::move(candidate.connection), candidate.created);
    }

    // Room for a new connection: claim the slot, then let the next in line go
    // ahead while this one is opened.
    ++open_;
    peak_open_ = std::max(peak_open_, open_);
    leave_line_locked(ticket);
    lock.unlock();
    auto opened = Connection::open(options_, Creation::OpenExisting);
    const auto created = clock_();
    if (!opened) {
      lock.lock();
      forget_locked();
      return Error{opened.error()};
    }
    lock.lock();
    if (closed_) {
      lock.unlock();
      opened.value().reset();
      lock.lock();
      forget_locked();
      return errors::pool_closed();
    }
    in_use_.push_back(opened.value().get());
    return PooledConnection(*this, std::move(opened).value(), created);
  }
}

void DatabasePool::release(std::unique_ptr<Connection> connection,
                           steady_clock::time_point created) {
  // Still on the thread that used the connection, and outside the lock. A
  // transaction left open would take the next command's writes, to be lost
  // with it, and keep other connections' writers waiting on its lock.
  const bool reusable = connection->end_open_transaction();
  std::unique_lock lock(mutex_);
  in_use_.erase(std::find(in_use_.begin(), in_use_.end(), connection.get()));
  const auto now = clock_();
  if (reusable && !closed_ && now - created < settings_.max_lifetime) {
    idle_.push_back(Idle{std::move(connection), created, now});
    changed_.notify_all();
    return;
  }
  lock.unlock();
  connection.reset();
  lock.lock();
  forget_locked();
}

void DatabasePool::close(RunningStatements running) {
  std::vector<Idle> idle;
  {
    std::lock_guard lock(mutex_);
    if (closed_ && running == RunningStatements::finish)
      return;
    closed_ = true;
    idle.swap(idle_);
    changed_.notify_all();
  }
  const std::size_t count = idle.size();
  idle.clear();
  std::unique_lock lock(mutex_);
  open_ -= count;
  changed_.notify_all();
  const auto all_back = [this] { return open_ == 0; };
  if (running == RunningStatements::finish) {
    changed_.wait(lock, all_back);
    return;
  }
  while (!all_back()) {
    for (Connection* connection : in_use_)
      connection->interrupt();
    changed_.wait_for(lock, kInterruptRepeat, all_back);
  }
}

bool DatabasePool::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void DatabasePool::reap_idle() {
  std::vector<Idle> expired;
  {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    const auto keep_end = std::stable_partition(
        idle_.begin(), idle_.end(), [&](const Idle& idle) { return !expired_locked(idle, now); });
    std::move(keep_end, idle_.end(), std::back_inserter(expired));
    idle_.erase(keep_end, idle_.end());
  }
  if (expired.empty())
    return;
  const std::size_t count = expired.size();
  expired.clear();
  std::lock_guard lock(mutex_);
  open_ -= count;
  changed_.notify_all();
}

DatabasePool::Stats DatabasePool::stats() const {
  std::lock_guard lock(mutex_);
  return Stats{open_, idle_.size(), peak_open_, line_.size()};
}

void DatabasePool::maintain() {
  std::unique_lock lock(mutex_);
  while (!closed_) {
    changed_.wait_for(lock, settings_.maintenance_interval, [this] { return closed_; });
    if (closed_)
      break;
    lock.unlock();
    reap_idle();
    lock.lock();
  }
}

}  // namespace tovira::sql_store
