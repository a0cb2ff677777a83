#include "shell/webview_commands.hpp"

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"
#include "shell/call_arguments.hpp"
#include "shell/ui_command.hpp"
#include "shell/window_host.hpp"

namespace tovira::shell {

void register_webview_commands(calls::CommandRegistry& registry, WindowHost& windows) {
  using calls::ArgumentReader;
  using calls::Call;
  const auto add = [&registry](const char* command, UiCommand run) {
    add_ui_command(registry, "webview", command, std::move(run));
  };
  // The web view's geometry inside its window, for the caller's or a
  // labelled one.
  const auto geometry = [&windows](const ArgumentReader& args,
                                   const Call& call) -> Result<WindowState> {
    const auto label = TRY(window_label(args)).value_or(call.window_label);
    const auto state = windows.window_state(label);
    if (!state)
      return Error{"webview " + json_string(label) + " not found"};
    return *state;
  };

  add("get_all_webviews", [&windows](const ArgumentReader&, const Call&) -> Answer {
    std::string list = "[";
    for (const auto& label : windows.window_labels()) {
      list += list.size() > 1 ? "," : "";
      const std::string name = json_string(label);
      list += "{\"label\":" + name + ",\"windowLabel\":" + name + "}";
    }
    return JsonText{list + "]"};
  });
  add("webview_position", [geometry](const ArgumentReader& args, const Call& call) -> Answer {
    const auto state = TRY(geometry(args, call));
    return JsonText{"{\"x\":" + std::to_string(state.webview_position.x) +
                    ",\"y\":" + std::to_string(state.webview_position.y) + "}"};
  });
  add("webview_size", [geometry](const ArgumentReader& args, const Call& call) -> Answer {
    const auto state = TRY(geometry(args, call));
    return JsonText{"{\"width\":" + std::to_string(state.webview_size.width) +
                    ",\"height\":" + std::to_string(state.webview_size.height) + "}"};
  });
  // The calling window's: a page cannot open or close another window's
  // inspector. Release builds have none, and the call does nothing there.
  add("internal_toggle_devtools", [&windows](const ArgumentReader&, const Call& call) -> Answer {
    windows.toggle_devtools(call.window_label);
    return json_null();
  });
}

}  // namespace tovira::shell
