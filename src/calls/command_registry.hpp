#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "calls/payload.hpp"
#include "support/json_text.hpp"

namespace tovira::calls {

// Where a command runs. The router hands every call to the place its row
// names; the command itself never decides.
enum class RunsOn {
  // Inside the routing, on the UI thread: cheap work that needs the windows.
  ui_thread,
  // On the UI thread when the command thread has nothing queued or running,
  // else behind it: cannot block, but keeps call order with the commands that
  // can.
  ui_thread_in_command_order,
  // On the one command thread, in call order: may block (network, processes).
  command_thread,
  // On the task pool, alongside everything else.
  task_pool,
  // On the task pool, but at most as many at once per database as its pool
  // has connections; the rest wait in order without holding a worker.
  database_queue,
};

using Reply = std::function<void(Answer)>;

// One call of a command, as the router hands it over.
struct Call {
  Payload payload;
  // The label of the window whose page made the call.
  std::string window_label;
  // Called exactly once, on any thread.
  Reply reply;
  // When the call was routed; waits the command promises count from here.
  std::chrono::steady_clock::time_point submitted;
  // The token of the document (one page load in one frame) that made it.
  std::string document;
};

// Binds a call's arguments, runs the command and replies, now or later.
using Handler = std::function<void(Call)>;

// The common shape: a command that answers before it returns. An exception
// (memory exhaustion, say) still answers, as an error.
Handler answering(std::function<Answer(const Call&)> run);

struct CommandRow {
  // The name web content calls: "print_raw_lan", "plugin:sql|load".
  std::string name;
  RunsOn runs_on = RunsOn::ui_thread;
  Handler run;
};

// Every command of every group, one row each, registered by its group at
// assembly and read-only afterwards.
class CommandRegistry {
 public:
  // A name registered twice is a programming error: throws std::logic_error.
  void add(CommandRow row);
  // Exact, case-sensitive; nullptr for an unknown name. Rows never move.
  const CommandRow* find(std::string_view name) const;
  std::vector<std::string_view> names() const;

 private:
  std::map<std::string, CommandRow, std::less<>> rows_;
};

// "plugin:" + group + "|" + command, the full name of a command of a group.
std::string group_command_name(std::string_view group, std::string_view command);
inline constexpr std::string_view kGroupPrefix = "plugin:";

}  // namespace tovira::calls
