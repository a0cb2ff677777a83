/*
 * Runs every command except open_secondary_window on the calling thread and encodes its result as
 * an Answer. Each case binds its arguments in order through TOVIRA_BIND, which returns the first
 * binding failure as an Error. It then calls the printer, opener or hub function and maps that
 * function's Status or Result to JSON null, JSON text or an Error. The window command only has its
 * arguments bound here, by bind_secondary_window.
 */
#include "commands/command_runner.hpp"

#include <string>

#include "commands/external_opener.hpp"
#include "commands/printer_commands.hpp"
#include "hub/hub.hpp"

namespace tovira::commands {

namespace {

// Early return of a binding failure: `name` becomes the bound value.
#define TOVIRA_BIND(name, expression)   \
  auto name##_bound = (expression);     \
  if (!name##_bound)                    \
    return Error{name##_bound.error()}; \
  auto name = std::move(name##_bound).value()

Answer null_or_error(const Status& status) {
  if (!status)
    return Error{status.error()};
  return json_null();
}

// A successful hub result is serialized by hub::to_json_text and passed on as JSON text that is
// already encoded.
Answer hub_info(const Result<hub::HubInfo>& info) {
  if (!info)
    return Error{info.error()};
  return JsonText{hub::to_json_text(info.value())};
}

Answer optional_text(const std::optional<std::string>& text) {
  if (!text)
    return json_null();
  // The payload is opaque text; bytes that are not UTF-8 must not make the
  // answer invalid JSON.
  return JsonText{json_string(*text)};
}

}  // namespace

// The reader is given the command's name along with the payload, so every argument of this call is
// read through that one reader.
Answer run_command(Command command, const Payload& payload, ExternalOpener& opener, hub::Hub& hub) {
  const ArgumentReader args(command_name(command), payload);
  switch (command) {
    case Command::kPrintRawLan: {
      TOVIRA_BIND(printer_ip, args.required_string("printerIp"));
      TOVIRA_BIND(port, args.optional_u16("port"));
      TOVIRA_BIND(data, args.byte_array("data"));
      return null_or_error(print_raw_lan(printer_ip, port, data));
    }
    case Command::kCheckPrinterOnline: {
      TOVIRA_BIND(printer_ip, args.required_string("printerIp"));
      TOVIRA_BIND(port, args.optional_u16("port"));
      auto online = check_printer_online(printer_ip, port);
      if (!online)
        return Error{online.error()};
      // The answer is the JSON literal true or false, not a quoted string.
      return JsonText{online.value() ? "true" : "false"};
    }
    case Command::kKickCashDrawerLan: {
      TOVIRA_BIND(printer_ip, args.required_string("printerIp"));
      TOVIRA_BIND(port, args.optional_u16("port"));
      TOVIRA_BIND(pin, args.optional_u8("pin"));
      return null_or_error(kick_cash_drawer_lan(printer_ip, port, pin));
    }
    case Command::kOpenExternalUrl: {
      TOVIRA_BIND(url, args.required_string("url"));
      auto started = opener.open(url);
      if (!started)
        return Error{started.error()};
      return json_null();
    }
    case Command::kStartEmbeddedHub: {
      TOVIRA_BIND(port, args.optional_u16("port"));
      return hub_info(hub.start(port));
    }
    case Command::kStopEmbeddedHub:
      return hub_info(hub.stop());
    case Command::kGetEmbeddedHubStatus:
      return hub_info(hub.status());
    case Command::kCheckDesktopAuthSession:
      return optional_text(hub.check_desktop_auth_session());
    case Command::kClearDesktopAuthSession:
      // Clearing returns nothing to check, so this command always answers null.
      hub.clear_desktop_auth_session();
      return json_null();
    case Command::kOpenSecondaryWindow:
      // Reaching this case falls through to the error below, for example "command
      // open_secondary_window does not run here".
      break;
  }
  return Error{"command " + std::string(command_name(command)) + " does not run here"};
}

Result<WindowRequest> bind_secondary_window(const Payload& payload) {
  const ArgumentReader args(command_name(Command::kOpenSecondaryWindow), payload);
  TOVIRA_BIND(label, args.required_string("label"));
  TOVIRA_BIND(title, args.required_string("title"));
  TOVIRA_BIND(url, args.required_string("url"));
  // Only label, title and url come from the payload; all other fields keep WindowRequest's
  // defaults.
  WindowRequest request;
  request.label = std::move(label);
  request.title = std::move(title);
  request.url = std::move(url);
  return request;
}

#undef TOVIRA_BIND

}  // namespace tovira::commands
