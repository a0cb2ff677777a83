/*
 * Registers the "window" group of commands, each a handler that reads the call's arguments and
 * answers with JSON text or an error. Most queries share one path through state_query: the target
 * label is the "label" argument or else the calling window's, its WindowState is fetched from the
 * WindowHost, a missing window fails with window_not_found, and a render function writes one field
 * of that state. flag_query narrows this further to a pointer to one bool member of WindowState.
 * Monitor answers go through monitor_answer, which writes null when the host reports no monitor.
 */
#include "shell/window_commands.hpp"

#include <functional>

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"
#include "shell/call_arguments.hpp"
#include "shell/geometry_json.hpp"
#include "shell/ui_command.hpp"
#include "shell/window_host.hpp"
#include "shell/window_label.hpp"
#include "support/json_writer.hpp"

namespace tovira::shell {
namespace {

using calls::ArgumentReader;
using calls::Call;

// Each key is written before write_position or write_size is called, because those write only the
// value; the work area is a nested object with its own position and size.
void write_monitor(JsonWriter& json, const MonitorInfo& monitor) {
  json.begin_object().key("name").string_or_null(monitor.name).key("position");
  write_position(json, monitor.position);
  json.key("size");
  write_size(json, monitor.size);
  json.key("workArea").begin_object().key("position");
  write_position(json, monitor.work_position);
  json.key("size");
  write_size(json, monitor.work_size);
  // The first end_object closes workArea, so scaleFactor lands in the outer monitor object, which
  // the last end_object closes.
  json.end_object().key("scaleFactor").number(monitor.scale_factor).end_object();
}

JsonText monitor_answer(const std::optional<MonitorInfo>& monitor) {
  // No monitor is answered as the JSON null literal, not as an error.
  if (!monitor)
    return json_null();
  return write_json([&](JsonWriter& json) { write_monitor(json, *monitor); });
}

// The window a query is about: "label" when given, else the caller's.
std::string target_label(const Call& call, const std::optional<std::string>& label) {
  // value_or copies the caller's label only when the "label" argument is absent.
  return label.value_or(call.window_label);
}

}  // namespace

void register_window_commands(calls::CommandRegistry& registry, WindowHost& windows) {
  const auto add = [&registry](const char* command, UiCommand run) {
    add_ui_command(registry, "window", command, std::move(run));
  };
  // A query of one window's state, answered as `render` writes it.
  const auto state_query = [&](const char* command,
                               std::function<void(JsonWriter&, const WindowState&)> render) {
    // Each registered handler owns its own moved copy of `render`, while `windows` is shared by
    // reference.
    add(command,
        [&windows, render = std::move(render)](const ArgumentReader& args,
                                               const Call& call) -> Answer {
          // TRY returns a malformed "label" argument as its own error before any lookup, so it
          // never turns into "not found".
          const auto label = target_label(call, TRY(window_label(args)));
          const auto state = windows.window_state(label);
          if (!state)
            return window_not_found(label);
          // The state is a copy taken at lookup, so render writes a snapshot of the window.
          return write_json([&](JsonWriter& json) { render(json, *state); });
        });
  };
  // A query of one of a window's flags.
  const auto flag_query = [&](const char* command, bool WindowState::*flag) {
    // s.*flag reads the member the pointer names: flag_query("is_maximized",
    // &WindowState::maximized) answers true or false for that window.
    state_query(command, [flag](JsonWriter& json, const WindowState& s) { json.boolean(s.*flag); });
  };

  // Uses title() instead of window_state(), since WindowState carries no title; an empty optional
  // means no such window.
  add("title", [&windows](const ArgumentReader& args, const Call& call) -> Answer {
    const auto label = target_label(call, TRY(window_label(args)));
    const auto title = windows.title(label);
    if (!title)
      return window_not_found(label);
    // Titles come from web content; json_string keeps the answer valid JSON.
    return JsonText{json_string(*title)};
  });
  state_query("inner_size",
              [](JsonWriter& json, const WindowState& s) { write_size(json, s.inner_size); });
  state_query("outer_size",
              [](JsonWriter& json, const WindowState& s) { write_size(json, s.outer_size); });
  state_query("inner_position", [](JsonWriter& json, const WindowState& s) {
    write_position(json, s.inner_position);
  });
  state_query("outer_position", [](JsonWriter& json, const WindowState& s) {
    write_position(json, s.outer_position);
  });
  state_query("scale_factor",
              [](JsonWriter& json, const WindowState& s) { json.number(s.scale_factor); });
  flag_query("is_maximized", &WindowState::maximized);
  flag_query("is_minimized", &WindowState::minimized);
  flag_query("is_fullscreen", &WindowState::fullscreen);
  flag_query("is_focused", &WindowState::focused);
  flag_query("is_decorated", &WindowState::decorated);
  flag_query("is_resizable", &WindowState::resizable);
  flag_query("is_maximizable", &WindowState::maximizable);
  flag_query("is_minimizable", &WindowState::minimizable);
  flag_query("is_closable", &WindowState::closable);
  flag_query("is_visible", &WindowState::visible);
  flag_query("is_enabled", &WindowState::enabled);
  flag_query("is_always_on_top", &WindowState::always_on_top);
  // string_or_null answers null when the desktop's theme is unknown.
  state_query("theme",
              [](JsonWriter& json, const WindowState& s) { json.string_or_null(s.theme); });

  add("current_monitor", [&windows](const ArgumentReader& args, const Call& call) -> Answer {
    const auto label = target_label(call, TRY(window_label(args)));
    // Checked first so an unknown label fails, while a known window with no monitor answers null.
    if (!windows.window_state(label))
      return window_not_found(label);
    return monitor_answer(windows.monitor_of_window(label));
  });
  add("primary_monitor", [&windows](const ArgumentReader& args, const Call&) -> Answer {
    // The label is parsed only so a malformed argument still fails; its value is discarded.
    TRY(window_label(args));
    return monitor_answer(windows.primary_monitor());
  });
  add("monitor_from_point", [&windows](const ArgumentReader& args, const Call&) -> Answer {
    // A point argument that cannot be read fails the call through TRY.
    const auto where = TRY(point(args));
    return monitor_answer(windows.monitor_at(where));
  });
  add("available_monitors", [&windows](const ArgumentReader&, const Call&) -> Answer {
    return write_json([&](JsonWriter& json) {
      json.begin_array();
      for (const auto& monitor : windows.monitors())
        write_monitor(json, monitor);
      json.end_array();
    });
  });
  add("cursor_position", [&windows](const ArgumentReader&, const Call&) -> Answer {
    return write_json([&](JsonWriter& json) { write_position(json, windows.cursor_position()); });
  });
  add("get_all_windows", [&windows](const ArgumentReader&, const Call&) -> Answer {
    return write_json([&](JsonWriter& json) {
      json.begin_array();
      for (const auto& label : windows.window_labels())
        json.string(label);
      json.end_array();
    });
  });
  // Existence is checked first because toggle_maximize reports nothing; an unknown label would
  // otherwise answer null silently.
  add("internal_toggle_maximize",
      [&windows](const ArgumentReader& args, const Call& call) -> Answer {
        const auto label = target_label(call, TRY(window_label(args)));
        if (!windows.window_state(label))
          return window_not_found(label);
        windows.toggle_maximize(label);
        return json_null();
      });
  // Windows here are not activities or scenes of a phone.
  for (const char* command : {"activity_name", "scene_identifier"}) {
    // Both commands answer this error whatever their arguments.
    add(command, [](const ArgumentReader&, const Call&) -> Answer {
      return Error{"not supported on this platform"};
    });
  }
}

}  // namespace tovira::shell
