#pragma once

#include <functional>

#include "shell/window_host.hpp"
#include "support/json_text.hpp"

namespace tovira::commands {

// Brings the window labelled `request.label` to the front, or creates it from
// `request` when there is none. Lookup and creation run in one job on the UI
// thread, so calls for the same new label never make two windows. `reply`
// gets null, or the shell's refusal, from that job. Any thread.
void open_secondary_window(shell::WindowHost& host, shell::WindowRequest request,
                           std::function<void(Answer)> reply);

}  // namespace tovira::commands
