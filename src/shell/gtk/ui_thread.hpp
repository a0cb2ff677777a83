#pragma once

#include <functional>

namespace tovira::shell::gtk {

// Any thread. Runs `job` later on the UI thread (the thread running the
// default main context), never inline.
void post_to_ui_thread(std::function<void()> job);

// True on the UI thread while its event loop runs.
bool on_ui_thread();

}  // namespace tovira::shell::gtk
