#include "run.hpp"

#include <sys/resource.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include "calls/command_registry.hpp"
#include "calls/command_scheduler.hpp"
#include "command_groups.hpp"
#include "commands/program_commands.hpp"
#include "config/identity.hpp"
#include "hub/hub.hpp"
#include "shell/command_router.hpp"
#include "shell/native_objects.hpp"
#include "shell/permission_check.hpp"
#include "shell/window_shell.hpp"
#include "sql_store/sql_store.hpp"
#include "support/exit_deadline.hpp"
#include "support/task_pool.hpp"

namespace tovira {

namespace {

constexpr int kFailedStart = 101;

// Closing may wait on work that is stuck (a printer that stopped taking bytes,
// a database another program keeps locked); the program ends regardless.
constexpr std::chrono::seconds kExitLimit{5};

int fail_start(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return kFailedStart;
}

// The hub may hold many LAN connections at once; the usual soft limit of 1024
// descriptors would leave too few for the web engine, databases and printers.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int run() {
  return run(&config::build_generated_context);
}

int run(const config::ContextBuilder& build_context) {
  raise_descriptor_limit();
  // Declared before everything the exit closes, so it watches all of it.
  ExitDeadline exit_deadline;
  // Declared before the rest but ended first (below): its remaining tasks use
  // the store and the command groups.
  auto tasks = std::make_unique<TaskPool>();
  sql_store::SqlStore sql(*tasks);
  shell::WindowShell window_shell;
  hub::Hub local_hub;
  commands::ProgramCommands program(local_hub, window_shell.window_host());
  window_shell.hand_links_to([&program](const std::string& url) { program.open_link(url); });

  // Every command of every group: one row each, registered by its group.
  calls::CommandRegistry registry;
  const shell::NativeObjects native{window_shell.resources(),
                                    window_shell.images(),
                                    window_shell.menus(),
                                    window_shell.trays(),
                                    window_shell.window_host(),
                                    window_shell.events(),
                                    std::string(config::kProductName)};
  register_command_groups(
      registry, {program, sql, window_shell.window_host(), window_shell.events(), native});

  // Declared after everything its calls use, so it ends first: its command
  // thread runs what is queued, and it waits for calls still running.
  calls::CommandScheduler scheduler(*tasks);
  scheduler.set_database_queue([&sql](calls::Call call, calls::Handler command) {
    sql.admit(std::move(call), std::move(command));
  });

  // A taken port or a missing network leaves the program running without a
  // hub; the web application can start it later.
  const auto start_hub = [&local_hub] { (void)local_hub.start(hub::kDefaultHubPort); };

  auto built = config::build_on_context_thread(build_context);
  if (const auto* failure = std::get_if<config::ContextError>(&built)) {
    if (failure->kind == config::ContextFailure::ThreadNotCreated)
      return fail_start("unable to create thread with 8MiB stack: " + failure->text);
    return fail_start("the generated context failed during its creation: " + failure->text);
  }
  const auto& context = std::get<config::GeneratedContext>(built);
  // A command that the table does not grant must not be reachable at all.
  if (const auto ungranted = shell::ungranted_commands(context.permissions, registry);
      !ungranted.empty()) {
    std::string names;
    for (const auto& name : ungranted)
      names += (names.empty() ? "" : ", ") + name;
    return fail_start("failed to build the application: commands without a grant: " + names);
  }

  const shell::CommandRouter router(context.permissions, registry, scheduler);
  if (auto display = window_shell.open_display(); !display)
    return fail_start("failed to build the application: " + display.error());
  const auto ran = window_shell.run(context, router, start_hub);
  if (!ran)
    return fail_start("failed to build the application: " + ran.error());
  if (ran.value() == shell::WindowShell::Ending::handed_to_running_instance)
    return 0;

  exit_deadline.start(kExitLimit, 0,
                      "tovira-kds: the exit did not finish within " +
                          std::to_string(kExitLimit.count()) + " s; ending without the rest");
  // Statements still running are interrupted; exit waits until every
  // database pool has closed.
  sql.shut_down();
  tasks.reset();
  return 0;
}

}  // namespace tovira
