#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sql_store/parameter_binding.hpp"
#include "support/result.hpp"

namespace tovira::sql_store {

class Connection;

struct ExecuteOutcome {
  // Rows the statements of the text changed themselves, summed.
  std::uint64_t rows_affected = 0;
  // The connection's last insert rowid after the last statement (0 when the
  // text held no statement).
  std::int64_t last_insert_id = 0;
};

// Runs every statement of `query` in order on `connection`, each binding its
// own parameters from `arguments`. The first failing statement ends the run
// with its error; statements before it stay applied. Rows are discarded.
Result<ExecuteOutcome> run_execute(Connection& connection, std::string_view query,
                                   const std::vector<BoundValue>& arguments);

// As run_execute, but appends the rows of every statement to `out` as one
// JSON array of objects. On failure `out` holds nothing useful.
Status run_select(Connection& connection, std::string_view query,
                  const std::vector<BoundValue>& arguments, std::string& out);

}  // namespace tovira::sql_store
