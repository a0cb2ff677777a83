#include "shell/window_commands.hpp"

#include <functional>
#include <nlohmann/json.hpp>

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"
#include "shell/call_arguments.hpp"
#include "shell/ui_command.hpp"
#include "shell/window_host.hpp"

namespace tovira::shell {
namespace {

using calls::ArgumentReader;
using calls::Call;

std::string size_json(const Size& size) {
  return "{\"width\":" + std::to_string(size.width) + ",\"height\":" + std::to_string(size.height) +
         "}";
}

std::string position_json(const Position& position) {
  return "{\"x\":" + std::to_string(position.x) + ",\"y\":" + std::to_string(position.y) + "}";
}

std::string number_json(double value) {
  return nlohmann::json(value).dump();
}

std::string monitor_json(const std::optional<MonitorInfo>& monitor) {
  if (!monitor)
    return "null";
  return "{\"name\":" + (monitor->name ? json_string(*monitor->name) : std::string("null")) +
         ",\"position\":" + position_json(monitor->position) +
         ",\"size\":" + size_json(monitor->size) +
         ",\"workArea\":{\"position\":" + position_json(monitor->work_position) +
         ",\"size\":" + size_json(monitor->work_size) +
         "},\"scaleFactor\":" + number_json(monitor->scale_factor) + "}";
}

std::string boolean_json(bool value) {
  return value ? "true" : "false";
}

// The window a query is about: "label" when given, else the caller's.
std::string target_label(const Call& call, const std::optional<std::string>& label) {
  return label.value_or(call.window_label);
}

Error not_found(std::string_view label) {
  return Error{"window " + json_string(label) + " not found"};
}

}  // namespace

void register_window_commands(calls::CommandRegistry& registry, WindowHost& windows) {
  const auto add = [&registry](const char* command, UiCommand run) {
    add_ui_command(registry, "window", command, std::move(run));
  };
  // A query of one window's state, answered as `render` writes it.
  const auto state_query = [&](const char* command,
                               std::function<std::string(const WindowState&)> render) {
    add(command,
        [&windows, render = std::move(render)](const ArgumentReader& args,
                                               const Call& call) -> Answer {
          const auto label = target_label(call, TRY(window_label(args)));
          const auto state = windows.window_state(label);
          if (!state)
            return not_found(label);
          return JsonText{render(*state)};
        });
  };

  add("title", [&windows](const ArgumentReader& args, const Call& call) -> Answer {
    const auto label = target_label(call, TRY(window_label(args)));
    const auto title = windows.title(label);
    if (!title)
      return not_found(label);
    // Titles come from web content; json_string keeps the answer valid JSON.
    return JsonText{json_string(*title)};
  });
  state_query("inner_size", [](const WindowState& s) { return size_json(s.inner_size); });
  state_query("outer_size", [](const WindowState& s) { return size_json(s.outer_size); });
  state_query("inner_position",
              [](const WindowState& s) { return position_json(s.inner_position); });
  state_query("outer_position",
              [](const WindowState& s) { return position_json(s.outer_position); });
  state_query("scale_factor", [](const WindowState& s) { return number_json(s.scale_factor); });
  state_query("is_maximized", [](const WindowState& s) { return boolean_json(s.maximized); });
  state_query("is_minimized", [](const WindowState& s) { return boolean_json(s.minimized); });
  state_query("is_fullscreen", [](const WindowState& s) { return boolean_json(s.fullscreen); });
  state_query("is_focused", [](const WindowState& s) { return boolean_json(s.focused); });
  state_query("is_decorated", [](const WindowState& s) { return boolean_json(s.decorated); });
  state_query("is_resizable", [](const WindowState& s) { return boolean_json(s.resizable); });
  state_query("is_maximizable", [](const WindowState& s) { return boolean_json(s.maximizable); });
  state_query("is_minimizable", [](const WindowState& s) { return boolean_json(s.minimizable); });
  state_query("is_closable", [](const WindowState& s) { return boolean_json(s.closable); });
  state_query("is_visible", [](const WindowState& s) { return boolean_json(s.visible); });
  state_query("is_enabled", [](const WindowState& s) { return boolean_json(s.enabled); });
  state_query("is_always_on_top",
              [](const WindowState& s) { return boolean_json(s.always_on_top); });
  state_query("theme", [](const WindowState& s) {
    return s.theme ? json_string(*s.theme) : std::string("null");
  });

  add("current_monitor", [&windows](const ArgumentReader& args, const Call& call) -> Answer {
    const auto label = target_label(call, TRY(window_label(args)));
    if (!windows.window_state(label))
      return not_found(label);
    return JsonText{monitor_json(windows.monitor_of_window(label))};
  });
  add("primary_monitor", [&windows](const ArgumentReader& args, const Call&) -> Answer {
    TRY(window_label(args));
    return JsonText{monitor_json(windows.primary_monitor())};
  });
  add("monitor_from_point", [&windows](const ArgumentReader& args, const Call&) -> Answer {
    const auto where = TRY(point(args));
    return JsonText{monitor_json(windows.monitor_at(where))};
  });
  add("available_monitors", [&windows](const ArgumentReader&, const Call&) -> Answer {
    std::string list = "[";
    for (const auto& monitor : windows.monitors()) {
      list += list.size() > 1 ? "," : "";
      list += monitor_json(monitor);
    }
    return JsonText{list + "]"};
  });
  add("cursor_position", [&windows](const ArgumentReader&, const Call&) -> Answer {
    return JsonText{position_json(windows.cursor_position())};
  });
  add("get_all_windows", [&windows](const ArgumentReader&, const Call&) -> Answer {
    std::string list = "[";
    for (const auto& label : windows.window_labels()) {
      list += list.size() > 1 ? "," : "";
      list += json_string(label);
    }
    return JsonText{list + "]"};
  });
  add("internal_toggle_maximize",
      [&windows](const ArgumentReader& args, const Call& call) -> Answer {
        const auto label = target_label(call, TRY(window_label(args)));
        if (!windows.window_state(label))
          return not_found(label);
        windows.toggle_maximize(label);
        return json_null();
      });
  // Windows here are not activities or scenes of a phone.
  for (const char* command : {"activity_name", "scene_identifier"}) {
    add(command, [](const ArgumentReader&, const Call&) -> Answer {
      return Error{"not supported on this platform"};
    });
  }
}

}  // namespace tovira::shell
