/*
 * Wraps append_json_string to return the quoted, escaped literal as a fresh string.
 */
#include "support/json_text.hpp"

#include "support/json_writer.hpp"

namespace tovira {

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace tovira
