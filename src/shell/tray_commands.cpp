/*
 * Registers the "tray" command group against the calling window's resource table. Commands find a
 * tray either by rid, through tray(), or by the page's own string id, through tray_by_id. "new"
 * reads every argument into TraySettings and asks the tray host for a native icon. It then wraps
 * that icon in a Tray, adds it to the table and answers the new rid. The setters look the tray up
 * first and then pass one argument on to its TrayIcon, answering null.
 */
#include <nlohmann/json.hpp>

#include "shell/call_arguments.hpp"
#include "shell/event_hub.hpp"
#include "shell/native_objects.hpp"
#include "shell/tray_host.hpp"
#include "support/json_writer.hpp"

namespace tovira::shell {

namespace {

using calls::ArgumentReader;
using calls::Call;

// Fails with the table's not-found text for a rid this page lacks, and with the wrong-kind text
// when the rid names, say, a menu.
Result<std::shared_ptr<Tray>> tray(const NativeObjects& native, const ArgumentReader& args,
                                   const Call& call) {
  return native.resources.get<Tray>(call.window_label, TRY(required_id(args, "rid")));
}

// Scans only the calling window's trays, in creation order, so two pages may each hold an icon
// with id "tray-1".
std::shared_ptr<Tray> tray_by_id(const NativeObjects& native, const Call& call,
                                 std::string_view id) {
  for (auto& found : native.resources.all_of<Tray>(call.window_label)) {
    if (found->id() == id)
      return found;
  }
  return nullptr;
}

template <class T>
Result<std::shared_ptr<T>> optional_resource(const NativeObjects& native,
                                             const ArgumentReader& args, const Call& call,
                                             std::string_view key) {
  // An absent key answers an empty pointer rather than an error; a present rid that is unknown or
  // of another kind fails.
  const auto rid = TRY(optional_id(args, key));
  if (!rid)
    return std::shared_ptr<T>();
  return native.resources.get<T>(call.window_label, *rid);
}

// The id a tray icon gets when the page gives none.
std::string unused_tray_id(const NativeObjects& native, const Call& call) {
  // Takes the first free number, so with "tray-1" and "tray-3" in use the next id is "tray-2".
  for (int n = 1;; ++n) {
    std::string id = "tray-" + std::to_string(n);
    if (!tray_by_id(native, call, id))
      return id;
  }
}

}  // namespace

void register_tray_commands(calls::CommandRegistry& registry, const NativeObjects& native) {
  const auto add = [&registry](const char* command, UiCommand run) {
    add_ui_command(registry, "tray", command, std::move(run));
  };
  add("new", [native](const ArgumentReader& args, const Call& call) -> Answer {
    TraySettings settings;
    auto id = TRY(args.optional_string("id"));
    // Only an id the page gives is checked for a clash; a generated one is free by construction.
    if (id && tray_by_id(native, call, *id))
      return Error{"a tray icon with id " + json_string(*id) + " already exists"};
    settings.id = id ? std::move(*id) : unused_tray_id(native, call);
    // Every argument is read before create_tray, so a bad one fails the call before any native
    // icon exists.
    settings.icon = TRY(optional_resource<Image>(native, args, call, "icon"));
    settings.tooltip = TRY(args.optional_string("tooltip"));
    settings.title = TRY(args.optional_string("title"));
    settings.menu = TRY(optional_resource<Menu>(native, args, call, "menu"));
    settings.show_menu_on_left_click =
        TRY(optional_bool(args, "showMenuOnLeftClick")).value_or(true);
    // The icon's id and rid are known once it is in the table; the click
    // handler finds them through this.
    auto slot = std::make_shared<std::weak_ptr<Tray>>();
    // The handler holds only the weak slot, so it does not keep the Tray alive. A click before the
    // slot is filled, or after the page freed the icon, finds it empty and emits nothing.
    auto icon = TRY(native.trays.create_tray(settings, [native, slot] {
      const auto clicked = slot->lock();
      if (!clicked)
        return;
      JsonWriter payload;
      // rid is read at click time, since it only exists once the Tray is in the table.
      payload.begin_object()
          .key("id")
          .string(clicked->id())
          .key("rid")
          .number(clicked->rid())
          .end_object();
      (void)native.events.emit_to(clicked->owner(), "tray:click", payload.text());
    }));
    auto made = std::make_shared<Tray>(settings.id, std::move(icon));
    *slot = made;
    return JsonText{std::to_string(native.resources.add(call.window_label, made))};
  });
  add("get_by_id", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = tray_by_id(native, call, TRY(args.required_string("id")));
    // An unknown id answers null, never an error.
    return JsonText{found ? std::to_string(found->rid()) : "null"};
  });
  add("remove_by_id", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto id = TRY(args.required_string("id"));
    const auto found = tray_by_id(native, call, id);
    if (!found)
      return Error{"tray icon " + json_string(id) + " not found"};
    // Closing by rid runs Tray::closing, which drops the native icon from the desktop.
    TRY(native.resources.close(call.window_label, found->rid()));
    return json_null();
  });
  add("set_icon", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(tray(native, args, call));
    // Without "icon", an empty pointer is passed on.
    found->icon()->set_icon(TRY(optional_resource<Image>(native, args, call, "icon")));
    return json_null();
  });
  // Template images are a macOS menu bar notion: accepted, and the image is
  // shown as it is.
  add("set_icon_as_template", [native](const ArgumentReader& args, const Call& call) -> Answer {
    // Both arguments are still checked so malformed calls fail, but nothing changes.
    TRY(tray(native, args, call));
    TRY(required_bool(args, "asTemplate"));
    return json_null();
  });
  add("set_icon_with_as_template",
      [native](const ArgumentReader& args, const Call& call) -> Answer {
        const auto found = TRY(tray(native, args, call));
        // Both arguments are read before the icon changes, so a missing "asTemplate" leaves the
        // old icon shown.
        auto icon = TRY(optional_resource<Image>(native, args, call, "icon"));
        TRY(required_bool(args, "asTemplate"));
        found->icon()->set_icon(std::move(icon));
        return json_null();
      });
  add("set_menu", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(tray(native, args, call));
    found->icon()->set_menu(TRY(optional_resource<Menu>(native, args, call, "menu")));
    return json_null();
  });
  add("set_show_menu_on_left_click",
      [native](const ArgumentReader& args, const Call& call) -> Answer {
        const auto found = TRY(tray(native, args, call));
        found->icon()->set_show_menu_on_left_click(TRY(required_bool(args, "onLeft")));
        return json_null();
      });
  add("set_temp_dir_path", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(tray(native, args, call));
    // If the folder cannot be opened, the call fails and the icon keeps its current folder.
    found->icon()->set_icon_folder(TRY(IconFolder::open(TRY(args.required_string("path")))));
    return json_null();
  });
  add("set_title", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(tray(native, args, call));
    // An absent "title" is passed on as an empty optional.
    found->icon()->set_title(TRY(args.optional_string("title")));
    return json_null();
  });
  add("set_tooltip", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(tray(native, args, call));
    found->icon()->set_tooltip(TRY(args.optional_string("tooltip")));
    return json_null();
  });
  add("set_visible", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(tray(native, args, call));
    found->icon()->set_visible(TRY(required_bool(args, "visible")));
    return json_null();
  });
}

}  // namespace tovira::shell
