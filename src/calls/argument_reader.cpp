/*
 * Reads named, typed arguments from a payload that is either JSON or raw bytes, and builds every
 * rejection as one text naming the key and the command. lookup is the common base: a raw-bytes
 * payload fails, while a non-object value or a missing key gives nullptr. required turns that
 * nullptr into a missing-key error, and optional_value treats an explicit JSON null as absent. The
 * typed readers sit on those two and return the first failure early through TRY. Mismatch reasons
 * describe the value they found with describe_json_value.
 */
#include "calls/argument_reader.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "support/json_text.hpp"

namespace tovira::calls {

namespace {

using nlohmann::json;

// Short enough to keep an error readable when web content sends a huge value.
constexpr std::size_t kMaxQuotedLength = 64;

// JSON integers parsed from text that are not negative arrive unsigned, but
// values built in code carry signed ones; both are the same JSON number.
std::optional<std::uint64_t> non_negative_integer(const json& value) {
  // Floats and negative numbers give nullopt; 5 built in code as a signed value and 5 parsed from
  // text both give 5.
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// A null pointer means the argument was not given; for std::uint16_t the bound is 65535, so 70000
// is rejected with "expected an integer from 0 to 65535, found 70000", and 5.0 is rejected because
// it is a float.
template <class Int>
Result<std::optional<Int>> optional_integer(const ArgumentReader& reader, std::string_view key,
                                            const json* value) {
  if (value == nullptr)
    return std::optional<Int>{};
  constexpr auto max = std::numeric_limits<Int>::max();
  const std::string expected = "expected an integer from 0 to " + std::to_string(max);
  if (const auto number = non_negative_integer(*value); number && *number <= max)
    return std::optional<Int>{static_cast<Int>(*number)};
  return reader.invalid(key, expected + ", found " + describe_json_value(*value));
}

}  // namespace

// Numbers are shown as their JSON text; strings over the length limit are described only by size,
// for example "a string of 100 bytes".
std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "the boolean true" : "the boolean false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return value.dump();
    case json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      // The limit is counted in bytes, not in characters.
      if (text.size() <= kMaxQuotedLength)
        return "the string " + json_string(text);
      return "a string of " + std::to_string(text.size()) + " bytes";
    }
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    case json::value_t::binary:
    case json::value_t::discarded:
      break;
  }
  return "an unsupported value";
}

// The command name is copied, but the payload is only referenced, which is why it must outlive the
// reader.
ArgumentReader::ArgumentReader(std::string_view command, const Payload& payload)
    : command_(command), payload_(payload) {}

// For example, key port and command print give "invalid args `port` for command `print`: "
// followed by the reason.
Error ArgumentReader::invalid(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return Error{std::move(text)};
}

Result<const json*> ArgumentReader::lookup(std::string_view key) const {
  // With a bytes payload every key fails, even an optional one.
  if (std::holds_alternative<RawBytes>(payload_)) {
    return invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  const auto& args = std::get<json>(payload_);
  // A payload that is not an object reads as though every key were missing, so optional keys come
  // back absent and required ones report a missing key.
  if (!args.is_object())
    return static_cast<const json*>(nullptr);
  const auto it = args.find(key);
  if (it == args.end())
    return static_cast<const json*>(nullptr);
  return &*it;
}

Result<const json*> ArgumentReader::required(std::string_view key) const {
  auto found = lookup(key);
  // Only a successful lookup with no value becomes a missing-key error; a raw-bytes failure passes
  // through as it is.
  if (found.ok() && found.value() == nullptr) {
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
  }
  return found;
}

Result<std::string> ArgumentReader::required_string(std::string_view key) const {
  // After TRY the pointer is never null, because required has already turned a missing key into an
  // error.
  const json& value = *TRY(required(key));
  if (!value.is_string()) {
    return invalid(key, "expected a string, found " + describe_json_value(value));
  }
  return value.get<std::string>();
}

Result<std::optional<std::string>> ArgumentReader::optional_string(std::string_view key) const {
  // Going through optional_value means a key set to null counts as not given.
  const json* found = TRY(optional_value(key));
  if (found == nullptr)
    return std::optional<std::string>{};
  const json& value = *found;
  if (!value.is_string()) {
    return invalid(key, "expected a string, found " + describe_json_value(value));
  }
  return std::optional<std::string>{value.get<std::string>()};
}

Result<std::optional<std::uint16_t>> ArgumentReader::optional_u16(std::string_view key) const {
  // TRY runs before the call, so a lookup failure returns here and optional_integer never sees it.
  return optional_integer<std::uint16_t>(*this, key, TRY(optional_value(key)));
}

Result<std::optional<std::uint8_t>> ArgumentReader::optional_u8(std::string_view key) const {
  return optional_integer<std::uint8_t>(*this, key, TRY(optional_value(key)));
}

// Stops at the first bad element and names its index: [1, 300] is rejected at index 1 with 300 as
// the value found.
Result<RawBytes> ArgumentReader::byte_array(std::string_view key) const {
  const json& value = *TRY(required(key));
  if (!value.is_array()) {
    return invalid(
        key, "expected an array of integers from 0 to 255, found " + describe_json_value(value));
  }
  RawBytes bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const json& element = value[i];
    const auto number = non_negative_integer(element);
    if (!number || *number > 255) {
      return invalid(key, "expected an integer from 0 to 255 at index " + std::to_string(i) +
                              ", found " + describe_json_value(element));
    }
    bytes.push_back(static_cast<std::uint8_t>(*number));
  }
  return bytes;
}

Result<const json*> ArgumentReader::required_array(std::string_view key) const {
  auto found = required(key);
  if (!found)
    return found;
  if (!found.value()->is_array()) {
    return invalid(key, "expected an array, found " + describe_json_value(*found.value()));
  }
  return found;
}

// A key whose value is an explicit JSON null is treated exactly like a missing key; errors from
// lookup pass through.
Result<const json*> ArgumentReader::optional_value(std::string_view key) const {
  auto found = lookup(key);
  if (found.ok() && found.value() != nullptr && found.value()->is_null()) {
    return static_cast<const json*>(nullptr);
  }
  return found;
}

}  // namespace tovira::calls
