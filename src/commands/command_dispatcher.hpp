#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "commands/argument_binding.hpp"
#include "support/json_text.hpp"

namespace tovira {
class TaskPool;
}
namespace tovira::hub {
class Hub;
}

namespace tovira::commands {

class WindowHost;

// The program's own command handler: the ten commands by exact name.
class CommandDispatcher {
 public:
  using Reply = std::function<void(Answer)>;

  // `hub` answers the hub and sign-in commands and must outlive the dispatcher.
  CommandDispatcher(WindowHost& windows, TaskPool& tasks, hub::Hub& hub);
  // Answers every command already queued for the command thread, then joins it.
  ~CommandDispatcher();
  CommandDispatcher(const CommandDispatcher&) = delete;
  CommandDispatcher& operator=(const CommandDispatcher&) = delete;

  // Call from one thread (the UI thread), in call order. Returns false, without
  // calling `reply`, when `name` is not one of the ten commands. Otherwise
  // `reply` is called exactly once: inline, on the command thread, or for
  // `open_secondary_window` on a task pool worker (argument errors) or in the
  // UI job that looked up or created the window. Commands that may block run on the serial command
  // thread in call order; `open_secondary_window` runs on the task pool. The four that cannot block
  // (hub status and stop, sign-in check and clear) answer inline when the command thread has
  // nothing queued or running, else behind it.
  bool dispatch(std::string_view name, Payload payload, Reply reply);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovira::commands
