/*
 * Appends each value as one JSON object to the caller's writer, in fixed key order: width then
 * height, and x then y.
 */
#include "shell/geometry_json.hpp"

namespace tovira::shell {

void write_size(JsonWriter& json, const Size& size) {
  json.begin_object()
      .key("width")
      .number(size.width)
      .key("height")
      .number(size.height)
      .end_object();
}

void write_position(JsonWriter& json, const Position& position) {
  json.begin_object().key("x").number(position.x).key("y").number(position.y).end_object();
}

}  // namespace tovira::shell
