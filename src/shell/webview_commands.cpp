#include "shell/webview_commands.hpp"

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"
#include "shell/call_arguments.hpp"
#include "shell/geometry_json.hpp"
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
    return write_json([&](JsonWriter& json) {
      json.begin_array();
      // Each window holds one web view, which carries the window's label.
      for (const auto& label : windows.window_labels())
        json.begin_object()
            .key("label")
            .string(label)
            .key("windowLabel")
            .string(label)
            .end_object();
      json.end_array();
    });
  });
  add("webview_position", [geometry](const ArgumentReader& args, const Call& call) -> Answer {
    const auto state = TRY(geometry(args, call));
    return write_json([&](JsonWriter& json) { write_position(json, state.webview_position); });
  });
  add("webview_size", [geometry](const ArgumentReader& args, const Call& call) -> Answer {
    const auto state = TRY(geometry(args, call));
    return write_json([&](JsonWriter& json) { write_size(json, state.webview_size); });
  });
  // The calling window's: a page cannot open or close another window's
  // inspector. Release builds have none, and the call does nothing there.
  add("internal_toggle_devtools", [&windows](const ArgumentReader&, const Call& call) -> Answer {
    windows.toggle_devtools(call.window_label);
    return json_null();
  });
}

}  // namespace tovira::shell
