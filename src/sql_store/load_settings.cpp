/*
 * Reads the load command's "options" argument into LoadSettings. It accepts the object form and a
 * one-element positional array form, and reports every other shape as an argument error under the
 * "options" key.
 */
#include "sql_store/load_settings.hpp"

#include <nlohmann/json.hpp>

namespace tovira::sql_store {

namespace {

constexpr std::string_view kKey = "options";

// Only a JSON boolean counts: 1 or "true" is refused, and the error names "options" rather than
// "autoCreate".
Result<LoadSettings> from_flag(const calls::ArgumentReader& args, const nlohmann::json& flag) {
  if (!flag.is_boolean()) {
    return args.invalid(
        kKey, "expected a boolean for autoCreate, found " + calls::describe_json_value(flag));
  }
  return LoadSettings{flag.get<bool>()};
}

}  // namespace

Result<LoadSettings> read_load_settings(const calls::ArgumentReader& args) {
  const nlohmann::json* options = TRY(args.optional_value(kKey));
  if (options == nullptr)
    return LoadSettings{};

  if (options->is_object()) {
    // The JSON reader keeps the last of repeated keys, so a repeated
    // "autoCreate" cannot be told apart here.
    const auto flag = options->find("autoCreate");
    if (flag == options->end())
      return LoadSettings{};
    return from_flag(args, *flag);
  }
  if (options->is_array()) {
    if (options->empty())
      return LoadSettings{};
    // In the positional form the single element is autoCreate, so [false] turns creation off,
    // while [true, 1] fails on its length before either element is read.
    if (options->size() == 1)
      return from_flag(args, options->front());
    return args.invalid(kKey, "expected at most 1 element (autoCreate), found an array of " +
                                  std::to_string(options->size()) + " elements");
  }
  return args.invalid(kKey, "expected an object with an optional boolean autoCreate, found " +
                                calls::describe_json_value(*options));
}

}  // namespace tovira::sql_store
