/*
 * Turns the JSON "values" array into BoundValue records and binds them to the placeholders of
 * prepared SQLite statements. bound_values runs once per call; bind_parameters then runs once per
 * statement of the query text. The shared next_anonymous counter lets plain "?" placeholders take
 * arguments in order across statements. Numbered placeholders are resolved through dollar_number,
 * and each refused name produces an invalid_data error tagged with this file's name and line.
 */
#include "sql_store/parameter_binding.hpp"

#include <sqlite3.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <source_location>
#include <string_view>

#include "sql_store/compact_json.hpp"
#include "sql_store/store_errors.hpp"

namespace tovira::sql_store {

namespace {

// "(parameter_binding.cpp:NN)": where the placeholder was refused.
std::string location_suffix(std::source_location where = std::source_location::current()) {
  // The default argument is evaluated at each call site, so the line is that of the refusing
  // return. Only the text after the last '/' is kept, so "src/sql_store/parameter_binding.cpp"
  // gives "parameter_binding.cpp".
  std::string_view file = where.file_name();
  if (const auto slash = file.rfind('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::string suffix = " (";
  suffix.append(file).append(":").append(std::to_string(where.line())).append(")");
  return suffix;
}

BoundValue bind_value_of(const nlohmann::json& value) {
  using Kind = nlohmann::json::value_t;
  switch (value.type()) {
    case Kind::boolean:
      return BoundValue{BoundValue::Kind::Text, value.get<bool>() ? "true" : "false"};
    case Kind::number_integer:
    case Kind::number_unsigned:
    case Kind::number_float:
      // Every number goes through get<double>, so an integer above 2^53 binds as the nearest
      // double, and 3 binds as REAL 3.0.
      return BoundValue{BoundValue::Kind::Real, {}, value.get<double>()};
    case Kind::string:
      return BoundValue{BoundValue::Kind::Text, value.get<std::string>()};
    case Kind::array:
    case Kind::object:
      return BoundValue{BoundValue::Kind::Text, compact_json(value)};
    case Kind::null:
    case Kind::binary:
    case Kind::discarded:
      break;
  }
  // null, binary and discarded all fall through to this default record, whose Kind is Null.
  return BoundValue{};
}

// The argument number of "$NNN": an optional plus sign, then the leading
// digits; what follows them is ignored. Numbers too large to hold are past the
// end of any argument list.
std::optional<std::size_t> dollar_number(std::string_view digits) {
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  std::size_t number = 0;
  std::size_t count = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      break;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    // Saturates instead of wrapping: once another digit would pass the maximum, number stays at
    // max, which bind_parameters then treats as past the end of the list.
    if (number > (std::numeric_limits<std::size_t>::max() - digit) / 10) {
      number = std::numeric_limits<std::size_t>::max();
    } else {
      number = number * 10 + digit;
    }
    ++count;
  }
  // No digits at all, as in "$abc" or "$+", gives nullopt, while "$12abc" gives 12.
  if (count == 0)
    return std::nullopt;
  return number;
}

Status bind_one(sqlite3_stmt* statement, int index, const BoundValue& value) {
  int result = SQLITE_OK;
  switch (value.kind) {
    case BoundValue::Kind::Null:
      result = sqlite3_bind_null(statement, index);
      break;
    case BoundValue::Kind::Real:
      result = sqlite3_bind_double(statement, index, value.real);
      break;
    case BoundValue::Kind::Text:
      // The text lives in the argument list, which outlives every step.
      result = sqlite3_bind_text64(statement, index, value.text.data(), value.text.size(),
                                   SQLITE_STATIC, SQLITE_UTF8);
      break;
  }
  if (result == SQLITE_OK)
    return ok_status();
  return errors::database(result, sqlite3_errmsg(sqlite3_db_handle(statement)));
}

}  // namespace

std::vector<BoundValue> bound_values(const nlohmann::json& values) {
  std::vector<BoundValue> bound;
  bound.reserve(values.size());
  for (const auto& value : values)
    bound.push_back(bind_value_of(value));
  return bound;
}

Status bind_parameters(sqlite3_stmt* statement, const std::vector<BoundValue>& arguments,
                       std::size_t& next_anonymous) {
  const int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) {
    const char* raw_name = sqlite3_bind_parameter_name(statement, index);
    std::size_t number;  // counting from 1
    bool anonymous = false;
    if (raw_name == nullptr) {
      // next_anonymous is 0-based while number counts from 1. For "SELECT ?; SELECT ?, ?" with
      // three arguments, the first statement binds argument 1 and the second binds 2 and 3.
      number = next_anonymous + 1;
      anonymous = true;
    } else {
      const std::string_view name{raw_name};
      if (name.starts_with('?')) {
        // SQLite has already checked that ?NNN is a number from 1 upwards.
        number = dollar_number(name.substr(1)).value_or(0);
      } else if (name.starts_with('$')) {
        const auto parsed = dollar_number(name.substr(1));
        if (!parsed) {
          return errors::invalid_data(
              "parameters with non-integer names are not currently supported: " +
              std::string{name.substr(1)} + location_suffix());
        }
        if (*parsed == 0) {
          return errors::invalid_data("parameter " + std::string{name} +
                                      " does not name an argument: numbering starts at $1" +
                                      location_suffix());
        }
        number = *parsed;
      } else {
        return errors::invalid_data("unsupported SQL parameter format: " + std::string{name} +
                                    location_suffix());
      }
    }
    // Returning here skips the increment below, so next_anonymous stays at the first unused
    // argument.
    if (number > arguments.size())
      return ok_status();
    if (auto bound = bind_one(statement, index, arguments[number - 1]); !bound)
      return bound;
    if (anonymous)
      ++next_anonymous;
  }
  return ok_status();
}

}  // namespace tovira::sql_store
