/*
 * Reader reads pools_ while it holds the fair lock shared. insert takes that lock exclusively and
 * then change_mutex_. shut_down takes change_mutex_ alone, so it is never queued behind commands
 * or loads.
 */
#include "sql_store/database_registry.hpp"

#include "sql_store/store_errors.hpp"

namespace tovira::sql_store {

DatabasePool* DatabaseRegistry::Reader::find(std::string_view db) const {
  // The std::less<> comparator lets a string_view look up the map without building a std::string.
  const auto found = registry_.pools_.find(db);
  return found == registry_.pools_.end() ? nullptr : found->second.get();
}

std::vector<std::string> DatabaseRegistry::Reader::names() const {
  std::vector<std::string> names;
  names.reserve(registry_.pools_.size());
  for (const auto& [name, pool] : registry_.pools_)
    names.push_back(name);
  return names;
}

Result<std::shared_ptr<DatabasePool>> DatabaseRegistry::insert(std::string db,
                                                               std::shared_ptr<DatabasePool> pool) {
  std::unique_lock exclusive(lock_);
  std::lock_guard change(change_mutex_);
  if (shut_)
    return errors::pool_closed();
  // A new name gets a null pointer, which the swap returns. Inserting "sqlite:a" a second time
  // returns the first pool and leaves the new one in the slot.
  auto& slot = pools_[std::move(db)];
  std::swap(slot, pool);
  return pool;
}

std::vector<std::shared_ptr<DatabasePool>> DatabaseRegistry::shut_down() {
  std::lock_guard change(change_mutex_);
  shut_ = true;
  std::vector<std::shared_ptr<DatabasePool>> pools;
  pools.reserve(pools_.size());
  // The pointers are copied, so these pools stay alive while the caller closes them.
  for (const auto& [name, pool] : pools_)
    pools.push_back(pool);
  return pools;
}

}  // namespace tovira::sql_store
