#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira {

// A serialised JSON value, ready to be handed to web content. Answers are kept
// as text: JsonWriter (json_writer.hpp) writes them directly, with their keys
// in a fixed order, rather than through a document tree.
struct JsonText {
  std::string text;
};

// What every command produces: exactly one JSON value or one error text.
using Answer = Result<JsonText>;

inline JsonText json_null() {
  return JsonText{"null"};
}

// `text` as a JSON string literal. Bytes that are not UTF-8 become U+FFFD
// rather than making the answer invalid JSON or throwing.
std::string json_string(std::string_view text);

}  // namespace tovira
