#pragma once

#include "calls/argument_reader.hpp"
#include "support/result.hpp"

namespace tovira::sql_store {

// The optional "options" of load: {"autoCreate": bool} or [bool]. Missing or
// null "options", an empty object or array, or an object without "autoCreate"
// mean true; other keys are ignored. Anything else is an argument error.
struct LoadSettings {
  bool auto_create = true;
};

Result<LoadSettings> read_load_settings(const calls::ArgumentReader& args);

}  // namespace tovira::sql_store
