#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "calls/payload.hpp"
#include "support/result.hpp"

namespace tovira::calls {

// Takes a command's arguments out of its payload by key, with the error texts
// web content relies on. Every failure is the complete rejection text
// ("invalid args `key` for command `name`: reason"); callers bind in table order
// and stop at the first failure.
//
// The reader keeps references: the payload must outlive it.
class ArgumentReader {
 public:
  ArgumentReader(std::string_view command, const Payload& payload);

  Result<std::string> required_string(std::string_view key) const;
  // Missing or null means "not given".
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::optional<std::uint16_t>> optional_u16(std::string_view key) const;
  Result<std::optional<std::uint8_t>> optional_u8(std::string_view key) const;
  // An array whose elements are all integers from 0 to 255 (it may be empty).
  Result<RawBytes> byte_array(std::string_view key) const;
  // A JSON array of any values, required.
  Result<const nlohmann::json*> required_array(std::string_view key) const;
  // The raw value of an optional key, for arguments with their own shape;
  // nullptr when the key is missing or null.
  Result<const nlohmann::json*> optional_value(std::string_view key) const;

  // The rejection text for `key` with the given reason.
  Error invalid(std::string_view key, std::string_view reason) const;

  std::string_view command() const { return command_; }

 private:
  // The value under `key`, nullptr when missing, or the raw-bytes failure.
  Result<const nlohmann::json*> lookup(std::string_view key) const;
  Result<const nlohmann::json*> required(std::string_view key) const;

  std::string command_;
  const Payload& payload_;
};

// A short description of a JSON value for mismatch reasons: `the string "9100"`,
// `the number 70000`, `an array`, `null`.
std::string describe_json_value(const nlohmann::json& value);

}  // namespace tovira::calls
