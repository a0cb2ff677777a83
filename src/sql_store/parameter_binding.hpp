#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "support/result.hpp"

struct sqlite3_stmt;

namespace tovira::sql_store {

// One argument as it is handed to SQLite. JSON numbers of every kind bind as
// REAL; booleans, arrays and objects bind as TEXT.
struct BoundValue {
  enum class Kind { Null, Text, Real };
  Kind kind = Kind::Null;
  std::string text;
  double real = 0;
};

// The "values" array turned into bound values, in order. Never fails.
std::vector<BoundValue> bound_values(const nlohmann::json& values);

// Binds the parameters of one statement of a query text. `next_anonymous`
// (0-based) runs on across the statements of the text, so each plain "?"
// takes the argument after the last one used. ?NNN and $NNN name argument NNN
// counting from 1. A parameter past the end of the list leaves it and every
// later parameter of the statement unbound (NULL). Fails for ":name", "@name",
// "$name" and "$0", and when SQLite refuses a bind.
Status bind_parameters(sqlite3_stmt* statement, const std::vector<BoundValue>& arguments,
                       std::size_t& next_anonymous);

}  // namespace tovira::sql_store
