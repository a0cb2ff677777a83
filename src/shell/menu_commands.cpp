/*
 * Registers the page-facing "menu" commands. Each one resolves ids through the calling window's
 * page table (`native.resources`), reads or changes the menu model, and answers with JSON text.
 * Every command that alters what is shown ends through `changed`, which asks `native.menus` to
 * redraw. Item lists from the page go through `new_items` into `take_menu_items`, which validates
 * and registers them before any are inserted. The set-as and popup commands pass menus on to the
 * MenuHost instead.
 */
#include <nlohmann/json.hpp>

#include "shell/accelerator.hpp"
#include "shell/call_arguments.hpp"
#include "shell/menu_host.hpp"
#include "shell/menu_items.hpp"
#include "shell/native_objects.hpp"

namespace tovira::shell {

namespace {

using calls::ArgumentReader;
using calls::Call;

// The menu, or submenu item, that a command about items works on.
struct Container {
  // Keeps the menu or submenu item alive for as long as `items`, which points into that same
  // object, is used.
  std::shared_ptr<Resource> owner;
  MenuContainer* items;
};

// Accepts a Menu, or a MenuItem only when its kind is submenu; any other item kind gets the error
// that names its kind.
Result<Container> container(const NativeObjects& native, const ArgumentReader& args,
                            const Call& call) {
  const auto rid = TRY(required_id(args, "rid"));
  auto found = native.resources.find(call.window_label, rid);
  if (auto menu = std::dynamic_pointer_cast<Menu>(found))
    return Container{menu, menu.get()};
  if (auto item = std::dynamic_pointer_cast<MenuItem>(found);
      item && item->kind == MenuItemKind::submenu)
    return Container{item, item.get()};
  // Nothing is held under that id. `get<Menu>` is called only to reuse the not-found error it
  // gives.
  if (!found)
    return Error{native.resources.get<Menu>(call.window_label, rid).error()};
  return Error{"resource id " + std::to_string(rid) + " is " + with_article(found->kind_name()) +
               ", not a menu or submenu"};
}

Result<std::shared_ptr<MenuItem>> item(const NativeObjects& native, const ArgumentReader& args,
                                       const Call& call) {
  return native.resources.get<MenuItem>(call.window_label, TRY(required_id(args, "rid")));
}

// `is_checked` and `set_checked` reach items through here, so only check items can be read or
// toggled; every other kind is refused by its rid.
Result<std::shared_ptr<MenuItem>> check_item(const NativeObjects& native,
                                             const ArgumentReader& args, const Call& call) {
  auto found = TRY(item(native, args, call));
  if (found->kind != MenuItemKind::check)
    return Error{"menu item " + std::to_string(found->rid()) + " is not a check item"};
  return found;
}

// The page's items for `target`: one item or an array of them.
Result<std::vector<std::shared_ptr<MenuItem>>> new_items(const NativeObjects& native,
                                                         const ArgumentReader& args,
                                                         const Call& call,
                                                         const MenuContainer& target) {
  // Absent `items` gives a null pointer. Only the insertion commands reach this error, because
  // `new` checks for the key first.
  const nlohmann::json* given = TRY(args.optional_value("items"));
  if (given == nullptr)
    return args.invalid("items",
                        "command " + std::string(args.command()) + " missing required key items");
  // A lone value is wrapped, so {"text":"A"} becomes [{"text":"A"}] and a bare 5 becomes [5],
  // which is then read as existing item id 5.
  const auto list = given->is_array() ? *given : nlohmann::json::array({*given});
  auto items =
      take_menu_items({native.resources, call.window_label, native.product_name}, list, target);
  // The failure is reported against the `items` key. `take_menu_items` has added nothing to the
  // page by then.
  if (!items)
    return args.invalid("items", items.error());
  return items;
}

std::string rid_or_null(const std::shared_ptr<Resource>& resource) {
  return resource ? std::to_string(resource->rid()) : "null";
}

// The menu a page had shown before: its id only if it is that page's own and
// still held.
std::string previous_menu(const NativeObjects& native, const Call& call,
                          const std::shared_ptr<Menu>& previous) {
  // Looks the previous menu up in the calling page's table by its rid, so a menu the page no
  // longer holds is reported as null.
  if (!previous || !native.resources.find(call.window_label, previous->rid()))
    return "null";
  return std::to_string(previous->rid());
}

// The menu a command shows, or nothing for null.
Result<std::shared_ptr<Menu>> optional_menu(const NativeObjects& native, const ArgumentReader& args,
                                            const Call& call) {
  // With no `rid`, an empty pointer is returned and passed to the host as is.
  const auto rid = TRY(optional_id(args, "rid"));
  if (!rid)
    return std::shared_ptr<Menu>();
  return native.resources.get<Menu>(call.window_label, *rid);
}

// Builds three submenus of predefined items. The product name is the first submenu's title, and it
// also goes to `take_menu_items` for the About and Quit texts. That makes 17 new items (3 submenus
// plus 14 entries), all of which must fit in the page's remaining room.
Result<std::shared_ptr<Menu>> default_menu(const NativeObjects& native, const Call& call) {
  const std::string& product = native.product_name;
  const nlohmann::json items = {
      {{"text", product},
       {"items",
        {{{"predefined", "about"}}, {{"predefined", "separator"}}, {{"predefined", "quit"}}}}},
      {{"text", "Edit"},
       {"items",
        {{{"predefined", "undo"}},
         {{"predefined", "redo"}},
         {{"predefined", "separator"}},
         {{"predefined", "cut"}},
         {{"predefined", "copy"}},
         {{"predefined", "paste"}},
         {{"predefined", "select_all"}}}}},
      {{"text", "Window"},
       {"items",
        {{{"predefined", "minimize"}},
         {{"predefined", "maximize"}},
         {{"predefined", "separator"}},
         {{"predefined", "close_window"}}}}},
  };
  // The menu exists before its items so that `take_menu_items` can measure depth and check
  // self-insertion against it.
  auto menu = std::make_shared<Menu>();
  // Built from fixed descriptions: this fails only on a page that is full.
  for (auto& entry :
       TRY(take_menu_items({native.resources, call.window_label, product}, items, *menu)))
    menu->insert(menu->items().size(), std::move(entry));
  // The menu is registered only after all its items were built. A failed build returns earlier and
  // leaves nothing behind.
  native.resources.add(call.window_label, menu);
  return menu;
}

}  // namespace

void register_menu_commands(calls::CommandRegistry& registry, const NativeObjects& native) {
  const auto add = [&registry](const char* command, UiCommand run) {
    add_ui_command(registry, "menu", command, std::move(run));
  };
  // Every command that changes what a menu shows ends so.
  const auto changed = [native](std::string answer) -> Answer {
    native.menus.refresh();
    return JsonText{std::move(answer)};
  };

  add("new", [native](const ArgumentReader& args, const Call& call) -> Answer {
    auto menu = std::make_shared<Menu>();
    // Items are optional for `new`: an empty menu is fine, and the key is checked here so
    // `new_items` never reports it missing.
    if (TRY(args.optional_value("items")) != nullptr) {
      for (auto& entry : TRY(new_items(native, args, call, *menu)))
        menu->insert(menu->items().size(), std::move(entry));
    }
    // The answer is the id that `add` gives the menu in the page's table.
    return JsonText{std::to_string(native.resources.add(call.window_label, menu))};
  });
  add("create_default", [native](const ArgumentReader&, const Call& call) -> Answer {
    return JsonText{std::to_string(TRY(default_menu(native, call))->rid())};
  });

  // Items in: at the end, at the start, or at "position".
  const auto inserting = [&](const char* command, bool at_start) {
    add(command,
        [native, changed, at_start](const ArgumentReader& args, const Call& call) -> Answer {
          const auto target = TRY(container(native, args, call));
          const auto size = static_cast<std::int64_t>(target.items->items().size());
          // `append` starts at the end and `prepend` at 0. Only `insert` reads `position`; the
          // other two never look at it.
          std::size_t position = at_start ? 0 : static_cast<std::size_t>(size);
          if (std::string_view(args.command()) == "insert") {
            if (const auto at = TRY(optional_integer(args, "position", 0, size)))
              position = static_cast<std::size_t>(*at);
          }
          // `position++` keeps the given order. Inserting [A, B] at 1 into [X, Y, Z] yields [X, A,
          // B, Y, Z]. MenuContainer::insert clamps any position past the end.
          for (auto& entry : TRY(new_items(native, args, call, *target.items)))
            target.items->insert(position++, std::move(entry));
          return changed("null");
        });
  };
  inserting("append", false);
  inserting("prepend", true);
  inserting("insert", false);

  // The item must be a direct child of the container. A removed item stays in the page's table
  // with no parent, so its id can be inserted again later.
  add("remove", [native, changed](const ArgumentReader& args, const Call& call) -> Answer {
    const auto target = TRY(container(native, args, call));
    const auto rid = TRY(required_id(args, "item"));
    const auto removed = TRY(native.resources.get<MenuItem>(call.window_label, rid));
    if (!target.items->remove(*removed))
      return Error{"menu item " + std::to_string(rid) + " is not in menu " +
                   std::to_string(target.owner->rid())};
    return changed("null");
  });
  add("remove_at", [native, changed](const ArgumentReader& args, const Call& call) -> Answer {
    const auto target = TRY(container(native, args, call));
    const auto position = TRY(required_integer(args, "position", 0, INT32_MAX));
    const auto& items = target.items->items();
    // A position past the end answers null and redraws nothing.
    if (position >= static_cast<std::int64_t>(items.size()))
      return json_null();
    // Copies the shared pointer because `remove` erases the vector slot that `items` refers to.
    // The copy keeps the item alive for its rid below.
    const auto removed = items[static_cast<std::size_t>(position)];
    target.items->remove(*removed);
    return changed(std::to_string(removed->rid()));
  });
  // Lists only the direct children, not the items of submenus.
  add("items", [native](const ArgumentReader& args, const Call& call) -> Answer {
    return JsonText{items_json(*TRY(container(native, args, call)).items)};
  });
  add("get", [native](const ArgumentReader& args, const Call& call) -> Answer {
    const auto target = TRY(container(native, args, call));
    // Searches the whole subtree by the string `id`, depth first, and gives the first match's rid
    // or null.
    return JsonText{rid_or_null(find_item(*target.items, TRY(args.required_string("id"))))};
  });

  add("text", [native](const ArgumentReader& args, const Call& call) -> Answer {
    return JsonText{json_string(TRY(item(native, args, call))->text)};
  });
  // Any item kind can take new text, predefined ones and separators included.
  add("set_text", [native, changed](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(item(native, args, call));
    found->text = TRY(args.required_string("text"));
    return changed("null");
  });
  add("is_enabled", [native](const ArgumentReader& args, const Call& call) -> Answer {
    return JsonText{TRY(item(native, args, call))->enabled ? "true" : "false"};
  });
  add("set_enabled", [native, changed](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(item(native, args, call));
    found->enabled = TRY(required_bool(args, "enabled"));
    return changed("null");
  });
  add("is_checked", [native](const ArgumentReader& args, const Call& call) -> Answer {
    return JsonText{TRY(check_item(native, args, call))->checked ? "true" : "false"};
  });
  add("set_checked", [native, changed](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(check_item(native, args, call));
    found->checked = TRY(required_bool(args, "checked"));
    return changed("null");
  });
  add("set_accelerator", [native, changed](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(item(native, args, call));
    // An absent or null accelerator clears it.
    auto accelerator = TRY(args.optional_string("accelerator"));
    if (accelerator)
      TRY(gtk_accelerator(*accelerator));
    found->accelerator = std::move(accelerator);
    return changed("null");
  });
  add("set_icon", [native, changed](const ArgumentReader& args, const Call& call) -> Answer {
    const auto found = TRY(item(native, args, call));
    // Check, submenu and predefined items are refused. Setting an icon turns a normal item into an
    // icon item, and clearing it turns the item back to normal.
    if (found->kind != MenuItemKind::icon && found->kind != MenuItemKind::normal)
      return Error{"menu item " + std::to_string(found->rid()) + " is a " +
                   std::string(kind_name(found->kind)) + " item and cannot show an icon"};
    const auto icon = TRY(optional_id(args, "icon"));
    if (icon) {
      // A bad image id fails here, before the kind changes, so the item stays unchanged.
      found->icon = TRY(native.resources.get<Image>(call.window_label, *icon));
      found->kind = MenuItemKind::icon;
    } else {
      found->icon.reset();
      found->kind = MenuItemKind::normal;
    }
    return changed("null");
  });

  add("set_as_app_menu", [native](const ArgumentReader& args, const Call& call) -> Answer {
    auto menu = TRY(optional_menu(native, args, call));
    // The host shows the new menu itself, so there is no refresh here.
    return JsonText{previous_menu(native, call, native.menus.set_app_menu(std::move(menu)))};
  });
  add("set_as_window_menu", [native](const ArgumentReader& args, const Call& call) -> Answer {
    auto menu = TRY(optional_menu(native, args, call));
    // Defaults to the caller's own window. The menu itself must still come from the caller's page
    // table.
    const auto window = TRY(args.optional_string("window")).value_or(call.window_label);
    auto previous = TRY(native.menus.set_window_menu(window, std::move(menu)));
    return JsonText{previous_menu(native, call, previous)};
  });
  add("popup", [native](const ArgumentReader& args, const Call& call) -> Answer {
    auto menu = TRY(native.resources.get<Menu>(call.window_label, TRY(required_id(args, "rid"))));
    const auto window = TRY(args.optional_string("window")).value_or(call.window_label);
    std::optional<Position> at;
    if (const nlohmann::json* given = TRY(args.optional_value("at"))) {
      if (!given->is_object())
        return args.invalid(
            "at", "expected an object {x, y}, found " + calls::describe_json_value(*given));
      // The `at` object is read through a fresh reader under the same command name, so `point`
      // sees its fields the way it sees a command's arguments.
      const calls::Payload position = *given;
      at = TRY(point(ArgumentReader(args.command(), position)));
    }
    TRY(native.menus.popup(window, std::move(menu), at));
    return json_null();
  });
  // Menus of the macOS menu bar.
  for (const char* command : {"set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp"}) {
    // Registered under these names, but they always fail here.
    add(command, [](const ArgumentReader&, const Call&) -> Answer {
      return Error{"not supported on this platform"};
    });
  }
}

}  // namespace tovira::shell
