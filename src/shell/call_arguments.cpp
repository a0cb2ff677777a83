/*
 * Reads the argument shapes that the shell's groups share. Each helper fetches one key through
 * ArgumentReader::optional_value, where a null pointer means the key is absent. A wrong type or a
 * value out of range is refused through args.invalid, with the value described. The optional
 * variants return nothing on a null pointer and otherwise defer to the required ones. Ids are
 * integers from 0 to the largest int64, and point keeps coordinates within ±2^30.
 */
#include "shell/call_arguments.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace tovira::shell {

// JSON integers come back as either signed or unsigned, and only a signed one can be negative.
// With least 0, the value -1 is refused. A float such as 1.0 is not an integer and is refused too.
Result<std::int64_t> required_integer(const calls::ArgumentReader& args, std::string_view key,
                                      std::int64_t least, std::int64_t most) {
  const nlohmann::json* value = TRY(args.optional_value(key));
  if (value == nullptr)
    return args.invalid(key, "command " + std::string(args.command()) + " missing required key " +
                                 std::string(key));
  const bool integer = value->is_number_integer() || value->is_number_unsigned();
  if (integer) {
    const bool negative = value->is_number_integer() && value->get<std::int64_t>() < 0;
    if (negative && value->get<std::int64_t>() >= least)
      return value->get<std::int64_t>();
    // A non-negative value is compared as unsigned, so a number above the largest int64 is refused
    // instead of wrapping.
    if (!negative && value->get<std::uint64_t>() <= static_cast<std::uint64_t>(most))
      return static_cast<std::int64_t>(value->get<std::uint64_t>());
  }
  return args.invalid(key, "expected an integer from " + std::to_string(least) + " to " +
                               std::to_string(most) + ", found " +
                               calls::describe_json_value(*value));
}

Result<std::optional<std::int64_t>> optional_integer(const calls::ArgumentReader& args,
                                                     std::string_view key, std::int64_t least,
                                                     std::int64_t most) {
  // The key is looked up a second time inside required_integer; a value that is present is read
  // both times.
  if (TRY(args.optional_value(key)) == nullptr)
    return std::optional<std::int64_t>();
  return std::optional(TRY(required_integer(args, key, least, most)));
}

Result<std::optional<bool>> optional_bool(const calls::ArgumentReader& args, std::string_view key) {
  const nlohmann::json* value = TRY(args.optional_value(key));
  if (value == nullptr)
    return std::optional<bool>();
  if (!value->is_boolean())
    return args.invalid(key, "expected a boolean, found " + calls::describe_json_value(*value));
  return std::optional(value->get<bool>());
}

Result<bool> required_bool(const calls::ArgumentReader& args, std::string_view key) {
  const auto value = TRY(optional_bool(args, key));
  if (!value)
    return args.invalid(key, "command " + std::string(args.command()) + " missing required key " +
                                 std::string(key));
  return *value;
}

Result<std::optional<std::uint64_t>> optional_id(const calls::ArgumentReader& args,
                                                 std::string_view key) {
  // The upper bound is the largest int64, so the cast to uint64 keeps the value as it is.
  const auto id = TRY(optional_integer(args, key, 0, std::numeric_limits<std::int64_t>::max()));
  if (!id)
    return std::optional<std::uint64_t>();
  return std::optional(static_cast<std::uint64_t>(*id));
}

Result<std::uint64_t> required_id(const calls::ArgumentReader& args, std::string_view key) {
  const auto id = TRY(required_integer(args, key, 0, std::numeric_limits<std::int64_t>::max()));
  return static_cast<std::uint64_t>(id);
}

Result<std::string> payload_json(const calls::ArgumentReader& args) {
  const nlohmann::json* payload = TRY(args.optional_value("payload"));
  if (payload == nullptr)
    return std::string("null");
  // Compact output (indent -1) with non-ASCII kept as it is. Invalid UTF-8 is replaced with U+FFFD
  // instead of throwing.
  return payload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<std::optional<std::string>> window_label(const calls::ArgumentReader& args) {
  return args.optional_string("label");
}

Result<Position> point(const calls::ArgumentReader& args) {
  // 2^30 is 1073741824, so both bounds and every accepted value fit in an int.
  constexpr std::int64_t kLimit = 1 << 30;
  const auto x = TRY(required_integer(args, "x", -kLimit, kLimit));
  const auto y = TRY(required_integer(args, "y", -kLimit, kLimit));
  return Position{static_cast<int>(x), static_cast<int>(y)};
}

}  // namespace tovira::shell
