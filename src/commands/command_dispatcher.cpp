#include "commands/command_dispatcher.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "commands/command_runner.hpp"
#include "commands/command_table.hpp"
#include "commands/external_opener.hpp"
#include "commands/secondary_window.hpp"
#include "commands/serial_executor.hpp"
#include "support/task_pool.hpp"

namespace tovira::commands {

namespace {

// Exceptions stay on the thread that raised them: an unexpected one (memory
// exhaustion, say) still answers the call, as an error.
template <class Work>
Answer guarded(Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (const std::exception& e) {
    return Error{std::string("internal error: ") + e.what()};
  } catch (...) {
    return Error{"internal error"};
  }
}

}  // namespace

struct CommandDispatcher::Impl {
  Impl(WindowHost& windows, TaskPool& tasks, hub::Hub& hub)
      : windows(windows), tasks(tasks), hub(hub) {}

  void run_serially(Command command, Payload payload, Reply reply) {
    commands.post([this, command, payload = std::move(payload), reply = std::move(reply)] {
      reply(guarded([&] { return run_command(command, payload, opener, hub); }));
    });
  }

  void open_window(Payload payload, Reply reply) {
    tasks.post([&windows = windows, payload = std::move(payload), reply = std::move(reply)] {
      auto started = guarded([&]() -> Answer {
        auto bound = bind_secondary_window(payload);
        if (!bound)
          return Error{bound.error()};
        open_secondary_window(windows, std::move(bound).value(), reply);
        return json_null();
      });
      // Binding failed: answered here; otherwise the UI job answers.
      if (!started)
        reply(std::move(started));
    });
  }

  WindowHost& windows;
  TaskPool& tasks;
  hub::Hub& hub;
  ExternalOpener opener;
  // Declared last: destroyed first, so queued commands still find the opener.
  SerialExecutor commands;
};

CommandDispatcher::CommandDispatcher(WindowHost& windows, TaskPool& tasks, hub::Hub& hub)
    : impl_(std::make_unique<Impl>(windows, tasks, hub)) {}

CommandDispatcher::~CommandDispatcher() = default;

bool CommandDispatcher::dispatch(std::string_view name, Payload payload, Reply reply) {
  const auto command = find_command(name);
  if (!command)
    return false;
  switch (placement(*command)) {
    case Placement::kTaskPool:
      impl_->open_window(std::move(payload), std::move(reply));
      break;
    case Placement::kInlineWhenIdle:
      // Only this thread adds work, so an idle command thread stays idle
      // until this call has answered: call order is kept.
      if (impl_->commands.idle()) {
        reply(guarded([&] { return run_command(*command, payload, impl_->opener, impl_->hub); }));
        break;
      }
      [[fallthrough]];
    case Placement::kCommandThread:
      impl_->run_serially(*command, std::move(payload), std::move(reply));
      break;
  }
  return true;
}

}  // namespace tovira::commands
