#pragma once

#include <string_view>

#include "support/result.hpp"

namespace tovira::shell {

// Window labels are made of alphanumeric characters (letters and digits of any
// script) and "-", "/", ":" and "_". An empty label is refused too: it could
// never be told apart from "no window".
Status check_window_label(std::string_view label);

// The refusal of a label that names no window: `window "<label>" not found`.
Error window_not_found(std::string_view label);

}  // namespace tovira::shell
