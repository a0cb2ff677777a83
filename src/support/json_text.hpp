#pragma once

#include <string>

#include "support/result.hpp"

namespace tovira {

// A serialised JSON value, ready to be handed to web content. Answers are kept
// as text because some of them (query results, status records with a fixed key
// order) are written directly rather than through a document tree.
struct JsonText {
  std::string text;
};

// What every command produces: exactly one JSON value or one error text.
using Answer = Result<JsonText>;

inline JsonText json_null() {
  return JsonText{"null"};
}

}  // namespace tovira
