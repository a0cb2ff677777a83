#pragma once

#include "config/generated_context.hpp"

namespace tovira {

// The program: assembles the SQL store, the command handler and the start-up
// hook, builds the generated context on its own thread, opens the main window
// and runs the event loop on the calling thread until the last window closes.
// Returns the exit status: 0 after a normal end, 101 after a failed start (with
// one line on standard error).
int run();
// The same with the generated context built by `build_context`: a test-only
// program passes one that fails, to show the whole failed start.
int run(const config::ContextBuilder& build_context);

}  // namespace tovira
