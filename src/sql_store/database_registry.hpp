#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sql_store/database_pool.hpp"
#include "sql_store/fair_shared_mutex.hpp"
#include "support/result.hpp"

namespace tovira::sql_store {

// Database string (byte for byte, never normalised) to its pool, behind a fair
// reader-writer lock. Commands read under the shared lock for their whole run;
// load takes it exclusively only to insert. Entries are never removed: a closed
// pool stays until a later load replaces it, or for good once the registry is
// shut down. Any thread.
class DatabaseRegistry {
 public:
  // A shared hold on the registry.
  class Reader {
   public:
    explicit Reader(DatabaseRegistry& registry) : registry_(registry), lock_(registry.lock_) {}
    // nullptr when `db` was never loaded.
    DatabasePool* find(std::string_view db) const;
    std::vector<std::string> names() const;

   private:
    DatabaseRegistry& registry_;
    std::shared_lock<FairSharedMutex> lock_;
  };

  Reader read() { return Reader(*this); }

  // Registers `pool` under `db` and hands back the pool it replaces (or null),
  // for the caller to close once the exclusive lock is released. After
  // shut_down() nothing is registered: the closed-pool error.
  Result<std::shared_ptr<DatabasePool>> insert(std::string db, std::shared_ptr<DatabasePool> pool);

  // Every pool registered, and no more from now on. Takes no turn on the fair
  // lock: the exit must reach the pools while a command holds it shared and
  // a load waits behind that command.
  std::vector<std::shared_ptr<DatabasePool>> shut_down();

  // Commands and loads waiting for the lock (for tests that need a known queue).
  std::size_t waiting() const { return lock_.waiting(); }

 private:
  FairSharedMutex lock_;
  // Guards pools_ and shut_ against shut_down(); readers do not need it, since
  // every change holds lock_ exclusively as well.
  std::mutex change_mutex_;
  std::map<std::string, std::shared_ptr<DatabasePool>, std::less<>> pools_;
  bool shut_ = false;
};

}  // namespace tovira::sql_store
