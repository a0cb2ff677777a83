#include "sql_store/statement_cache.hpp"

namespace tovira::sql_store {

PreparedText& StatementCache::entry(std::string_view text) {
  if (auto found = index_.find(text); found != index_.end()) {
    order_.splice(order_.begin(), order_, found->second);
    return found->second->prepared;
  }
  order_.push_front(Node{std::string{text}, {}});
  index_.emplace(order_.front().text, order_.begin());
  return order_.front().prepared;
}

void StatementCache::trim() {
  // Entries are bounded too, so texts that never prepared (failed ones) cannot pile up.
  while (!order_.empty() && (statements_ > capacity_ || order_.size() > capacity_)) {
    Node& last = order_.back();
    for (const auto& piece : last.prepared.pieces) {
      if (piece.statement)
        --statements_;
    }
    index_.erase(last.text);
    order_.pop_back();
  }
}

}  // namespace tovira::sql_store
