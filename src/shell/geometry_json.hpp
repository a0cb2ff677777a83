#pragma once

#include "shell/window_host.hpp"
#include "support/json_writer.hpp"

namespace tovira::shell {

// {"width":..,"height":..} and {"x":..,"y":..}, as every answer and event
// about windows, web views and images writes them.
void write_size(JsonWriter& json, const Size& size);
void write_position(JsonWriter& json, const Position& position);

}  // namespace tovira::shell
