// The image, menu, tray and resources groups over the pages' tables, with the
// window shell's parts replaced by doubles.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "calls/command_registry.hpp"
#include "shell/accelerator.hpp"
#include "shell/event_hub.hpp"
#include "shell/native_objects.hpp"
#include "shell/native_objects_double.hpp"
#include "shell/window_host_double.hpp"

namespace tovira::shell {
namespace {

using nlohmann::json;

// Registers the image, menu, tray and resources command groups into one registry over one
// NativeObjects built on the doubles. The members are declared so that the doubles exist before
// native_ refers to them, and native_ exists before the constructor body registers against it.
class NativeCommandsTest : public ::testing::Test {
 protected:
  NativeCommandsTest() {
    register_image_commands(registry_, native_);
    register_menu_commands(registry_, native_);
    register_tray_commands(registry_, native_);
    register_resources_commands(registry_, native_);
  }

  // Calls `command` of `group` from the page of `window`; the answer as
  // {"ok", "value"} or {"ok": false, "error"}.
  json call(const std::string& name, const json& args, const std::string& window = "main") {
    // Splits the name at '|' into group and command. The row is looked up by the registry's
    // combined name.
    const auto* row = registry_.find(
        calls::group_command_name(name.substr(0, name.find('|')), name.substr(name.find('|') + 1)));
    EXPECT_NE(row, nullptr) << name;
    json outcome;
    // Turns a successful answer's JSON text into a parsed value, and a failure into its error
    // string, in one shape the tests can compare.
    const auto reply = [&](Answer answer) {
      outcome = answer ? json{{"ok", true}, {"value", json::parse(answer.value().text)}}
                       : json{{"ok", false}, {"error", answer.error()}};
    };
    // The outcome is read right after run returns, so this relies on the command replying before
    // then; a command that has not replied leaves `outcome` null.
    row->run(calls::Call{args, window, reply, std::chrono::steady_clock::now(), "d0"});
    return outcome;
  }
  json value(const std::string& name, const json& args, const std::string& window = "main") {
    const auto outcome = call(name, args, window);
    EXPECT_TRUE(outcome["ok"]) << name << " " << outcome.dump();
    return outcome["value"];
  }
  std::string error(const std::string& name, const json& args, const std::string& window = "main") {
    const auto outcome = call(name, args, window);
    EXPECT_FALSE(outcome["ok"]) << name << " " << outcome.dump();
    // Gives an empty string when the answer has no error key.
    return outcome.value("error", "");
  }
  // The texts of a menu's items, in order.
  std::vector<std::string> texts(const json& rid) {
    std::vector<std::string> all;
    for (const auto& item : value("menu|items", {{"rid", rid}}))
      all.push_back(item["text"]);
    return all;
  }

  testing::WindowHostDouble windows_;
  EventHub events_;
  PageResources resources_;
  testing::ImageDecoderDouble images_;
  testing::MenuHostDouble menus_;
  testing::TrayHostDouble trays_;
  // The last argument is the name the default menu puts in its first submenu and in the About and
  // Quit texts.
  const NativeObjects native_{resources_, images_, menus_, trays_, windows_, events_, "Tovira KDS"};
  calls::CommandRegistry registry_;
};

// Two pixels need 8 RGBA bytes. Sizes are checked before the rgba value is read: 16385 exceeds the
// 16384 side limit, and 16384 × 1025 × 4 = 67174400 exceeds 67108864, which is 16384 × 1024 × 4.
TEST_F(NativeCommandsTest, ImagesKeepTheirPixelsAndRefuseWrongSizesBeforeCopying) {
  const json pixels = {255, 0, 0, 255, 0, 255, 0, 128};
  const auto rid = value("image|new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(value("image|rgba", {{"rid", rid}}), pixels);
  EXPECT_EQ(value("image|size", {{"rid", rid}}), (json{{"width", 2}, {"height", 1}}));

  EXPECT_EQ(error("image|new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}),
            "invalid image: 1 x 1 pixels need 4 bytes of RGBA, 3 given");
  // The pixels are not even read: a huge size is refused on its numbers.
  EXPECT_EQ(error("image|new", {{"rgba", "not bytes"}, {"width", 16385}, {"height", 1}}),
            "image too large: 16385 x 1 pixels, at most 16384 on a side");
  EXPECT_EQ(error("image|new", {{"rgba", "not bytes"}, {"width", 16384}, {"height", 1025}}),
            "image too large: 16384 x 1025 pixels need 67174400 bytes of RGBA, at most 67108864");
  EXPECT_EQ(error("image|new", {{"rgba", json::array()}, {"width", 0}, {"height", 3}}),
            "invalid image size 0 x 3: width and height must be at least 1");
}

TEST_F(NativeCommandsTest, IdsBelongToThePageThatMadeThem) {
  const auto image = value("image|new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}});
  const auto rid = image.get<std::uint64_t>();
  // Ids stay below 2^53 so that every one fits exactly in a JSON number read as a double.
  EXPECT_LT(rid, std::uint64_t{1} << 53);
  // Each window's page sees only its own ids: from "orders" the id is unknown, and once "main" is
  // forgotten it is unknown there too.
  EXPECT_EQ(error("image|size", {{"rid", rid}}, "orders"),
            "resource id " + std::to_string(rid) + " not found");
  EXPECT_EQ(error("menu|items", {{"rid", rid}}),
            "resource id " + std::to_string(rid) + " is an image, not a menu or submenu");

  resources_.forget_window("main");
  EXPECT_EQ(error("image|size", {{"rid", rid}}),
            "resource id " + std::to_string(rid) + " not found");
  EXPECT_EQ(error("resources|close", {{"rid", rid}}),
            "resource id " + std::to_string(rid) + " not found");
}

TEST_F(NativeCommandsTest, MenusAreTreesOfItemsThePageCanEdit) {
  const auto menu = value(
      "menu|new",
      {{"items",
        {{{"id", "open"}, {"text", "Open ticket"}, {"accelerator", "CmdOrCtrl+O"}},
         {{"id", "bump"}, {"text", "Bump"}, {"checked", false}},
         {{"text", "Station"},
          {"items", {{{"id", "grill"}, {"text", "Grill"}}, {{"predefined", "separator"}}}}}}}});
  const auto items = value("menu|items", {{"rid", menu}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["id"], "open");
  // An item given `checked` becomes a check item, and one given `items` becomes a submenu; the
  // submenu was given no id, so its id is null.
  EXPECT_EQ(items[1]["kind"], "check");
  EXPECT_EQ(items[2]["kind"], "submenu");
  EXPECT_EQ(items[2]["id"], nullptr);

  // Found at any depth; a submenu takes item commands like a menu.
  const auto grill = value("menu|get", {{"rid", menu}, {"id", "grill"}});
  EXPECT_EQ(value("menu|text", {{"rid", grill}}), "Grill");
  // menu|get answers null rather than an error when no item has the id.
  EXPECT_EQ(value("menu|get", {{"rid", menu}, {"id", "nothing"}}), nullptr);
  value("menu|append", {{"rid", items[2]["rid"]}, {"items", {{"text", "Fryer"}}}});
  EXPECT_EQ(texts(items[2]["rid"]), (std::vector<std::string>{"Grill", "", "Fryer"}));

  value("menu|prepend", {{"rid", menu}, {"items", {{"text", "First"}}}});
  value("menu|insert", {{"rid", menu}, {"items", {{"text", "Second"}}}, {"position", 1}});
  EXPECT_EQ(texts(menu),
            (std::vector<std::string>{"First", "Second", "Open ticket", "Bump", "Station"}));
  // After the prepend and the insert the menu holds five items, so valid positions run from 0 to
  // 5, one past the last.
  EXPECT_EQ(error("menu|insert", {{"rid", menu}, {"items", {{"text", "x"}}}, {"position", 9}}),
            "invalid args `position` for command `insert`: expected an integer from 0 to 5, "
            "found 9");

  // A removed item stays the page's and can go back in.
  const auto open = items[0]["rid"];
  value("menu|remove", {{"rid", menu}, {"item", open}});
  EXPECT_EQ(error("menu|remove", {{"rid", menu}, {"item", open}}),
            "menu item " + open.dump() + " is not in menu " + menu.dump());
  value("menu|append", {{"rid", menu}, {"items", {open}}});
  EXPECT_EQ(texts(menu).back(), "Open ticket");
  const auto first = value("menu|items", {{"rid", menu}})[0]["rid"];
  EXPECT_EQ(value("menu|remove_at", {{"rid", menu}, {"position", 0}}), first);
  // remove_at past the end answers null and removes nothing, while a valid position answers the
  // removed item's id.
  EXPECT_EQ(value("menu|remove_at", {{"rid", menu}, {"position", 40}}), nullptr);

  const auto bump = items[1]["rid"];
  EXPECT_EQ(value("menu|is_checked", {{"rid", bump}}), false);
  value("menu|set_checked", {{"rid", bump}, {"checked", true}});
  EXPECT_EQ(value("menu|is_checked", {{"rid", bump}}), true);
  EXPECT_EQ(error("menu|is_checked", {{"rid", open}}),
            "menu item " + open.dump() + " is not a check item");
  value("menu|set_enabled", {{"rid", open}, {"enabled", false}});
  EXPECT_EQ(value("menu|is_enabled", {{"rid", open}}), false);
  value("menu|set_text", {{"rid", open}, {"text", "Open order"}});
  EXPECT_EQ(value("menu|text", {{"rid", open}}), "Open order");
  // Editing items must make the menu host refresh at least once.
  EXPECT_GT(menus_.refreshes, 0);
}

TEST_F(NativeCommandsTest, ABadItemAddsNothing) {
  const auto menu = value("menu|new", json::object());
  // The loose item is made inside a menu and then removed, so it belongs to the page without
  // sitting in any menu, ready to be named by id.
  const auto loose = value("menu|new", {{"items", {{{"text", "Loose"}}}}});
  const auto loose_item = value("menu|items", {{"rid", loose}})[0]["rid"];
  value("menu|remove", {{"rid", loose}, {"item", loose_item}});
  const auto before = resources_.size();
  struct Case {
    json items;
    std::string error;
  };
  // Errors number items from 1, with nested ones joined by dots as in 1.2. A check item given an
  // icon breaks the rule of at most one kind key.
  const Case cases[] = {
      {{{{"text", "ok"}}, {{"text", 5}}}, "item 2: `text` must be a string"},
      {{{{"txt", "typo"}}}, "item 1: unknown key `txt`"},
      {{{{"text", "a"}, {"checked", true}, {"icon", 1}}},
       "item 1: give at most one of `checked`, `icon`, `items`, `predefined`"},
      {{{{"text", "a"}, {"accelerator", "Hyper+K"}}},
       "item 1: invalid accelerator \"Hyper+K\": unknown modifier \"Hyper\""},
      {{{{"predefined", "print"}}}, "item 1: unknown predefined item \"print\""},
      {{{{"text", "Sub"}, {"items", {loose_item, {{"text", 1}}}}}},
       "item 1.2: `text` must be a string"},
      {{"text"}, "item 1: expected a menu item object or an item id, found the string \"text\""},
  };
  for (const auto& [items, text] : cases) {
    SCOPED_TRACE(items.dump());
    EXPECT_EQ(error("menu|append", {{"rid", menu}, {"items", items}}),
              "invalid args `items` for command `append`: " + text);
  }
  // Every item is checked before any is made, so a failing call leaves the page's resource count
  // and the menu unchanged.
  EXPECT_EQ(resources_.size(), before);
  EXPECT_TRUE(value("menu|items", {{"rid", menu}}).empty());
  // The existing item named in a failed call is still free to use.
  value("menu|append", {{"rid", menu}, {"items", {loose_item}}});
  EXPECT_EQ(texts(menu), (std::vector<std::string>{"Loose"}));
}

TEST_F(NativeCommandsTest, AnItemCannotGoInsideItselfOrInTwoMenus) {
  const auto menu = value("menu|new", {{"items", {{{"text", "Sub"}, {"items", json::array()}}}}});
  const auto sub = value("menu|items", {{"rid", menu}})[0]["rid"];
  value("menu|remove", {{"rid", menu}, {"item", sub}});
  // A submenu may not be appended into itself, and once inside one menu it cannot be appended to a
  // second.
  EXPECT_EQ(error("menu|append", {{"rid", sub}, {"items", {sub}}}),
            "invalid args `items` for command `append`: item 1: menu item " + sub.dump() +
                " cannot go inside itself");
  value("menu|append", {{"rid", menu}, {"items", {sub}}});
  const auto other = value("menu|new", json::object());
  EXPECT_EQ(error("menu|append", {{"rid", other}, {"items", {sub}}}),
            "invalid args `items` for command `append`: item 1: menu item " + sub.dump() +
                " is already in a menu");
}

class MenuLimitsTest : public NativeCommandsTest {
 protected:
  // Items that nest `levels` submenus deep: a submenu, holding a submenu, ...
  // and in the last of them one plain item with id `deepest`.
  static json chain_json(std::size_t levels, const std::string& deepest = "deepest") {
    json items = {{{"id", deepest}, {"text", deepest}}};
    for (std::size_t level = levels; level-- > 0;)
      items = {{{"text", std::to_string(level)}, {"items", items}}};
    return items;
  }
  // The item reached from the menu or submenu `rid` by taking the first item
  // `steps` times.
  json first_below(json rid, std::size_t steps) {
    for (std::size_t step = 0; step < steps; ++step)
      rid = value("menu|items", {{"rid", rid}})[0]["rid"];
    return rid;
  }
};

TEST_F(MenuLimitsTest, NoItemSitsMoreThanSixteenSubmenusDeepHoweverTheTreeGrew) {
  const std::string too_deep = "submenus nest deeper than 16";
  // Grown one submenu at a time into the deepest one, as far as it may go:
  // sixteen submenus, and plain items in the last.
  const auto menu = value("menu|new", json::object());
  const json submenu = {{{"text", "x"}, {"items", json::array()}}};
  json deepest = menu;
  // Each pass appends one empty submenu to the current deepest one and steps into it, ending
  // sixteen submenus below the menu.
  for (int level = 0; level < 16; ++level) {
    value("menu|append", {{"rid", deepest}, {"items", submenu}});
    deepest = first_below(deepest, 1);
  }
  for (const char* command : {"append", "prepend", "insert"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(
        error(std::string("menu|") + command, {{"rid", deepest}, {"items", submenu}}),
        std::string("invalid args `items` for command `") + command + "`: item 1: " + too_deep);
  }
  value("menu|append", {{"rid", deepest}, {"items", chain_json(0)}});
  EXPECT_EQ(value("menu|get", {{"rid", menu}, {"id", "nowhere"}}), nullptr);

  // Whatever joins a tree brings its own submenus along.
  const auto target = value("menu|new", {{"items", chain_json(2, "target")}});
  const auto into_1 = first_below(target, 1);
  const auto into_2 = first_below(target, 2);
  const auto holder = value("menu|new", {{"items", chain_json(15, "loose")}});
  const auto loose = first_below(holder, 1);
  value("menu|remove", {{"rid", holder}, {"item", loose}});
  struct Case {
    json rid;
    json items;
    std::string error;
  };
  // Fifteen levels under into_2 reach 17. Wrapping them in one more submenu under into_1 reaches
  // 17 as well. chain_json(16) under into_1 goes over at its sixteenth nested submenu, the item
  // the long dotted path names.
  const Case refused[] = {
      {into_2, {loose}, "item 1: " + too_deep},
      {into_1, {{{"text", "wrap"}, {"items", {loose}}}}, "item 1.1: " + too_deep},
      {into_1, chain_json(16), "item 1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1: " + too_deep},
  };
  for (const auto& [rid, items, text] : refused) {
    SCOPED_TRACE(items.dump());
    EXPECT_EQ(error("menu|append", {{"rid", rid}, {"items", items}}),
              "invalid args `items` for command `append`: " + text);
  }
  // Fifteen levels under into_1 reach exactly 16, so this append succeeds.
  value("menu|append", {{"rid", into_1}, {"items", {loose}}});
  value("menu|remove", {{"rid", into_1}, {"item", loose}});
  // Grown while loose, it counts from its own top; joining, from the tree's.
  value("menu|append", {{"rid", first_below(loose, 14)}, {"items", chain_json(1, "grown")}});
  EXPECT_EQ(error("menu|append", {{"rid", into_1}, {"items", {loose}}}),
            "invalid args `items` for command `append`: item 1: " + too_deep);
  value("menu|append", {{"rid", target}, {"items", {loose}}});

  // The deepest tree allowed is searched and freed like any other.
  const auto grown = value("menu|get", {{"rid", target}, {"id", "grown"}});
  EXPECT_EQ(value("menu|text", {{"rid", grown}}), "grown");
  EXPECT_EQ(value("menu|get", {{"rid", target}, {"id", "nowhere"}}), nullptr);
  // Closing the menu frees its whole tree, so an id from the deepest level is gone too.
  value("resources|close", {{"rid", target}});
  EXPECT_EQ(error("menu|text", {{"rid", grown}}), "resource id " + grown.dump() + " not found");
}

TEST_F(MenuLimitsTest, APageHoldsAtMostTwoThousandMenuItems) {
  const std::string full = "a page holds at most 2000 menu items";
  json many = json::array();
  for (int i = 0; i < 1990; ++i)
    many.push_back({{"text", "x"}});
  // chain_json(n) makes n submenus and one plain item, so 1990 + 5 = 1995 items, and chain_json(5)
  // would add 6, going past 2000.
  const auto menu = value("menu|new", {{"items", many}});
  // Submenus count with their items, in every menu of the page.
  const auto other = value("menu|new", {{"items", chain_json(4)}});
  EXPECT_EQ(resources_.all_of<MenuItem>("main").size(), 1995u);
  const auto before = resources_.size();
  EXPECT_EQ(error("menu|append", {{"rid", menu}, {"items", chain_json(5)}}),
            "invalid args `items` for command `append`: " + full);
  // The default menu's items would also pass the limit, so it is refused whole and nothing is
  // added.
  EXPECT_EQ(error("menu|create_default", json::object()), full);
  EXPECT_EQ(resources_.size(), before);
  value("menu|append", {{"rid", other}, {"items", chain_json(4)}});
  EXPECT_EQ(resources_.all_of<MenuItem>("main").size(), 2000u);
  EXPECT_EQ(error("menu|new", {{"items", {{"text", "x"}}}}),
            "invalid args `items` for command `new`: " + full);
  // Another page has room of its own; freed items make room again.
  value("menu|new", {{"items", {{"text", "x"}}}}, "orders");
  value("resources|close", {{"rid", other}});
  value("menu|append", {{"rid", menu}, {"items", {{"text", "x"}}}});
}

TEST_F(NativeCommandsTest, FreeingAMenuFreesItsItems) {
  const auto menu =
      value("menu|new", {{"items", {{{"text", "Sub"}, {"items", {{{"text", "Deep"}}}}}}}});
  const auto sub = value("menu|items", {{"rid", menu}})[0]["rid"];
  const auto deep = value("menu|items", {{"rid", sub}})[0]["rid"];
  value("resources|close", {{"rid", menu}});
  for (const auto& rid : {menu, sub, deep})
    EXPECT_EQ(error("menu|text", {{"rid", rid}}), "resource id " + rid.dump() + " not found");
  // A count of zero shows that closing the menu freed the submenu and its item along with the
  // menu.
  EXPECT_EQ(resources_.size(), 0u);

  // Freeing one item takes it out of its menu.
  const auto kept = value("menu|new", {{"items", {{{"text", "A"}}, {{"text", "B"}}}}});
  value("resources|close", {{"rid", value("menu|items", {{"rid", kept}})[0]["rid"]}});
  EXPECT_EQ(texts(kept), (std::vector<std::string>{"B"}));
}

TEST_F(NativeCommandsTest, TheDefaultMenuAndWhereMenusShow) {
  const auto menu = value("menu|create_default", json::object());
  EXPECT_EQ(texts(menu), (std::vector<std::string>{"Tovira KDS", "Edit", "Window"}));
  const auto app = value("menu|items", {{"rid", menu}})[0]["rid"];
  EXPECT_EQ(texts(app), (std::vector<std::string>{"About Tovira KDS", "", "Quit Tovira KDS"}));

  // set_as_app_menu and set_as_window_menu answer the menu they replace, or null when none was
  // set. Without `window`, the window menu goes to the calling page's window, since naming "main"
  // next replaces `menu`.
  EXPECT_EQ(value("menu|set_as_app_menu", {{"rid", menu}}), nullptr);
  const auto second = value("menu|new", json::object());
  EXPECT_EQ(value("menu|set_as_app_menu", {{"rid", second}}), menu);
  EXPECT_EQ(value("menu|set_as_window_menu", {{"rid", menu}}), nullptr);
  EXPECT_EQ(value("menu|set_as_window_menu", {{"rid", second}, {"window", "main"}}), menu);
  EXPECT_EQ(error("menu|set_as_window_menu", {{"rid", second}, {"window", "nowhere"}}),
            "window \"nowhere\" not found");
  // A menu shown by another page is not this page's to name.
  const auto theirs = value("menu|new", json::object(), "orders");
  // The app menu now belongs to "orders", so from "main" the menu it replaces is reported as null
  // rather than as another page's id.
  native_.menus.set_app_menu(resources_.get<Menu>("orders", theirs).value());
  EXPECT_EQ(value("menu|set_as_app_menu", {{"rid", menu}}), nullptr);
  for (const char* command :
       {"menu|set_as_help_menu_for_nsapp", "menu|set_as_windows_menu_for_nsapp"})
    EXPECT_EQ(error(command, {{"rid", menu}}), "not supported on this platform");
}

TEST_F(NativeCommandsTest, TrayIconsNeedAStatusArea) {
  // The tray double offers no status area, so tray|new fails while lookups by id still answer
  // normally.
  EXPECT_EQ(error("tray|new", {{"tooltip", "Kitchen"}}),
            "no system tray is available on this desktop");
  EXPECT_EQ(value("tray|get_by_id", {{"id", "kitchen"}}), nullptr);
  EXPECT_EQ(error("tray|remove_by_id", {{"id", "kitchen"}}), "tray icon \"kitchen\" not found");
}

TEST(AcceleratorTest, PortableShortcutsBecomeGtkAccelerators) {
  struct Case {
    const char* portable;
    const char* gtk;
  };
  // CmdOrCtrl and its long form become Control, letter keys are lowered, and a key name is matched
  // without regard to case. In "Ctrl++" the last '+' is the key itself, which becomes plus.
  const Case valid[] = {
      {"CmdOrCtrl+Shift+P", "<Control><Shift>p"},
      {"commandorcontrol+a", "<Control>a"},
      {"Alt+F4", "<Alt>F4"},
      {"Super+Space", "<Super>space"},
      {"Ctrl+-", "<Control>minus"},
      {"Ctrl++", "<Control>plus"},
      {"Ctrl+Plus", "<Control>plus"},
      {"Shift+PageDown", "<Shift>Page_Down"},
      {"Esc", "Escape"},
      {"F24", "F24"},
      {"F1", "F1"},
      {"Escape", "Escape"},
      {"Shift+F5", "<Shift>F5"},
      {"Delete", "Delete"},
      {"Ctrl+K", "<Control>k"},
      {"Alt+7", "<Alt>7"},
      {"Super+K", "<Super>k"},
      {"Ctrl+Shift+K", "<Control><Shift>k"},
  };
  for (const auto& [portable, gtk] : valid) {
    SCOPED_TRACE(portable);
    const auto converted = gtk_accelerator(portable);
    ASSERT_TRUE(converted) << converted.error();
    EXPECT_EQ(converted.value(), gtk);
  }
  const Case invalid[] = {
      {"", "invalid accelerator \"\": no key"},
      {"Ctrl+", "invalid accelerator \"Ctrl+\": no key"},
      {"Ctrl+Ctrl+K", "invalid accelerator \"Ctrl+Ctrl+K\": modifier \"Ctrl\" given twice"},
      {"Ctrl+F25", "invalid accelerator \"Ctrl+F25\": unknown key \"F25\""},
      {"Ctrl+Shift+Alt+Ugh", "invalid accelerator \"Ctrl+Shift+Alt+Ugh\": unknown key \"Ugh\""},
  };
  // A key that types a character would be taken from every text field.
  const char* const typing[] = {"K", "k",       "7", "Shift+K", "Shift+1", "Space",      "Plus",
                                "-", "Shift+=", "/", "\\",      "`",       "Shift+Space"};
  // Shift alone does not count: any key that types a character, space included, needs Ctrl, Alt or
  // Super.
  for (const char* portable : typing) {
    SCOPED_TRACE(portable);
    const auto converted = gtk_accelerator(portable);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error(), "invalid accelerator " + json(portable).dump() +
                                     ": a key that types a character needs Ctrl, Alt or Super");
  }
  for (const auto& [portable, text] : invalid) {
    SCOPED_TRACE(portable);
    const auto converted = gtk_accelerator(portable);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error(), text);
  }
}

}  // namespace
}  // namespace tovira::shell
