#include "sql_store/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace tovira::sql_store::json_writer {

namespace {

bool needs_escape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escaped, sizeof escaped);
    }
  }
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!needs_escape(bytes[i]))
      continue;
    out.append(text.data() + run_start, i - run_start);
    append_escape(out, bytes[i]);
    run_start = i + 1;
  }
  out.append(text.data() + run_start, text.size() - run_start);
  out.push_back('"');
}

void append_integer(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void append_unsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void append_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
  // "5" would read back as an integer; "1e+21" is already a float in JSON.
  for (const char* p = buffer; p != end; ++p) {
    if (*p == '.' || *p == 'e')
      return;
  }
  out += ".0";
}

void append_compact(std::string& out, const nlohmann::json& value) {
  using Kind = nlohmann::json::value_t;
  switch (value.type()) {
    case Kind::null:
    case Kind::discarded:
    case Kind::binary:
      out += "null";
      return;
    case Kind::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Kind::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return;
    case Kind::number_unsigned:
      append_unsigned(out, value.get<std::uint64_t>());
      return;
    case Kind::number_float:
      append_double(out, value.get<double>());
      return;
    case Kind::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Kind::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first)
          out.push_back(',');
        first = false;
        append_compact(out, element);
      }
      out.push_back(']');
      return;
    }
    case Kind::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first)
          out.push_back(',');
        first = false;
        append_string(out, key);
        out.push_back(':');
        append_compact(out, member);
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace tovira::sql_store::json_writer
