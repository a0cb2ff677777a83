#include "sql_store/compact_json.hpp"

#include <nlohmann/json.hpp>
#include <vector>

#include "support/json_writer.hpp"

namespace tovira::sql_store {

namespace {

// Writes a value that holds no other values; false for arrays and objects.
bool write_scalar(JsonWriter& out, const nlohmann::json& value) {
  using Kind = nlohmann::json::value_t;
  switch (value.type()) {
    case Kind::null:
    case Kind::discarded:
    case Kind::binary:
      out.null();
      return true;
    case Kind::boolean:
      out.boolean(value.get<bool>());
      return true;
    case Kind::number_integer:
      out.number(value.get<std::int64_t>());
      return true;
    case Kind::number_unsigned:
      out.number(value.get<std::uint64_t>());
      return true;
    case Kind::number_float:
      out.number(value.get<double>());
      return true;
    case Kind::string:
      out.string(value.get_ref<const std::string&>());
      return true;
    case Kind::array:
    case Kind::object:
      return false;
  }
  return false;
}

void open(JsonWriter& out, const nlohmann::json& container) {
  if (container.is_object())
    out.begin_object();
  else
    out.begin_array();
}

// An array or object being written and the next of its elements.
struct Open {
  const nlohmann::json* container;
  nlohmann::json::const_iterator next;
};

}  // namespace

// Walks with a stack of its own rather than recursing: a value nested
// hundreds of thousands deep must not overflow the thread's stack.
std::string compact_json(const nlohmann::json& value) {
  JsonWriter out;
  if (write_scalar(out, value))
    return out.take();
  std::vector<Open> open_containers;
  open(out, value);
  open_containers.push_back(Open{&value, value.cbegin()});
  while (!open_containers.empty()) {
    Open& top = open_containers.back();
    if (top.next == top.container->cend()) {
      if (top.container->is_object())
        out.end_object();
      else
        out.end_array();
      open_containers.pop_back();
      continue;
    }
    if (top.container->is_object())
      out.key(top.next.key());
    const nlohmann::json& element = *top.next;
    ++top.next;
    if (write_scalar(out, element))
      continue;
    open(out, element);
    // `top` may dangle after this push; it is not used again.
    open_containers.push_back(Open{&element, element.cbegin()});
  }
  return out.take();
}

}  // namespace tovira::sql_store
