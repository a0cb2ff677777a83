#include "hub/json_body.hpp"

#include <nlohmann/json.hpp>

namespace tovira::hub {

bool is_one_json_value(std::string_view body) {
  // The reader skips a leading byte-order mark, but a mark inside a joined
  // listing is not JSON (RFC 8259 8.1).
  if (body.starts_with("\xEF\xBB\xBF")) {
    return false;
  }
  // Also refuses invalid UTF-8.
  return nlohmann::json::accept(body);
}

}  // namespace tovira::hub
