#include "commands/program_commands.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"
#include "commands/printer_commands.hpp"
#include "commands/secondary_window.hpp"
#include "hub/hub.hpp"
#include "shell/window_host.hpp"

namespace tovira::commands {

namespace {

using calls::ArgumentReader;
using calls::Call;
using calls::RunsOn;

Answer null_or_error(const Status& status) {
  if (!status)
    return Error{status.error()};
  return json_null();
}

Answer hub_info(const Result<hub::HubInfo>& info) {
  if (!info)
    return Error{info.error()};
  return JsonText{hub::to_json_text(info.value())};
}

Answer optional_text(const std::optional<std::string>& text) {
  // The payload is opaque text; bytes that are not UTF-8 must not make the
  // answer invalid JSON.
  return text ? JsonText{json_string(*text)} : json_null();
}

// A row whose command binds its arguments under `name` and answers at once.
calls::CommandRow row(std::string name, RunsOn runs_on,
                      std::function<Answer(const ArgumentReader&)> run) {
  std::string bound_name = name;
  return {std::move(name), runs_on,
          calls::answering(
              [bound_name = std::move(bound_name), run = std::move(run)](const Call& call) {
                return run(ArgumentReader(bound_name, call.payload));
              })};
}

Result<shell::WindowRequest> bind_secondary_window(const ArgumentReader& args) {
  shell::WindowRequest request;
  request.label = TRY(args.required_string("label"));
  request.title = TRY(args.required_string("title"));
  request.url = TRY(args.required_string("url"));
  return request;
}

}  // namespace

ProgramCommands::ProgramCommands(hub::Hub& hub, shell::WindowHost& windows)
    : hub_(hub), windows_(windows) {}

void ProgramCommands::open_link(const std::string& url) {
  if (const auto opened = opener_.open(url); !opened)
    std::fprintf(stderr, "tovira-kds: cannot open %s: %s\n", url.c_str(), opened.error().c_str());
}

void ProgramCommands::register_in(calls::CommandRegistry& registry) {
  // Printers, the opener and a hub start may block on the network or a
  // process: they run on the command thread in call order, so a printer
  // time-out never freezes a window. Hub status and stop and the sign-in
  // reads only touch memory, a small local file and an unconnected UDP probe.
  registry.add(
      row("print_raw_lan", RunsOn::command_thread, [](const ArgumentReader& args) -> Answer {
        const auto printer_ip = TRY(args.required_string("printerIp"));
        const auto port = TRY(args.optional_u16("port"));
        const auto data = TRY(args.byte_array("data"));
        return null_or_error(print_raw_lan(printer_ip, port, data));
      }));
  registry.add(
      row("check_printer_online", RunsOn::command_thread, [](const ArgumentReader& args) -> Answer {
        const auto printer_ip = TRY(args.required_string("printerIp"));
        const auto port = TRY(args.optional_u16("port"));
        const bool online = TRY(check_printer_online(printer_ip, port));
        return JsonText{online ? "true" : "false"};
      }));
  registry.add(
      row("kick_cash_drawer_lan", RunsOn::command_thread, [](const ArgumentReader& args) -> Answer {
        const auto printer_ip = TRY(args.required_string("printerIp"));
        const auto port = TRY(args.optional_u16("port"));
        const auto pin = TRY(args.optional_u8("pin"));
        return null_or_error(kick_cash_drawer_lan(printer_ip, port, pin));
      }));
  registry.add(row("open_external_url", RunsOn::command_thread,
                   [this](const ArgumentReader& args) -> Answer {
                     const auto url = TRY(args.required_string("url"));
                     TRY(opener_.open(url));
                     return json_null();
                   }));
  // Binds on the task pool; the window is looked up or created, and the call
  // answered, in one job on the UI thread.
  registry.add({"open_secondary_window", RunsOn::task_pool, [this](Call call) {
                  try {
                    const ArgumentReader args("open_secondary_window", call.payload);
                    auto request = bind_secondary_window(args);
                    if (!request) {
                      call.reply(Error{request.error()});
                      return;
                    }
                    open_secondary_window(windows_, request.release_value(), call.reply);
                  } catch (const std::exception& failure) {
                    call.reply(Error{std::string("internal error: ") + failure.what()});
                  }
                }});
  registry.add(row("start_embedded_hub", RunsOn::command_thread,
                   [this](const ArgumentReader& args) -> Answer {
                     const auto port = TRY(args.optional_u16("port"));
                     return hub_info(hub_.start(port));
                   }));
  registry.add(row("stop_embedded_hub", RunsOn::ui_thread_in_command_order,
                   [this](const ArgumentReader&) -> Answer { return hub_info(hub_.stop()); }));
  registry.add(row("get_embedded_hub_status", RunsOn::ui_thread_in_command_order,
                   [this](const ArgumentReader&) -> Answer { return hub_info(hub_.status()); }));
  registry.add(row("check_desktop_auth_session", RunsOn::ui_thread_in_command_order,
                   [this](const ArgumentReader&) -> Answer {
                     return optional_text(hub_.check_desktop_auth_session());
                   }));
  registry.add(row("clear_desktop_auth_session", RunsOn::ui_thread_in_command_order,
                   [this](const ArgumentReader&) -> Answer {
                     hub_.clear_desktop_auth_session();
                     return json_null();
                   }));
}

}  // namespace tovira::commands
