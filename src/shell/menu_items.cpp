/*
 * Turns the page's JSON item descriptions into MenuItem trees meant for a target container,
 * without inserting them into it. New items count against the page's remaining room. Items given
 * by id are checked and collected in `existing_` as the build goes. After `build`,
 * `take_menu_items` either calls `undo` on failure or `register_new` on success, so a page's table
 * only gains items from a complete build.
 */
#include "shell/menu_items.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "calls/argument_reader.hpp"
#include "shell/accelerator.hpp"

namespace tovira::shell {

namespace {

using nlohmann::json;

std::string too_deep() {
  return "submenus nest deeper than " + std::to_string(kMaxMenuDepth);
}

class ItemBuilder {
 public:
  // Room is the per-page limit minus the page's current MenuItem count. The `min` keeps it at 0
  // rather than wrapping when a page already holds more than the limit.
  ItemBuilder(const MenuItemSource& source, const MenuContainer& target)
      : source_(source),
        target_(target),
        room_(kMaxMenuItemsPerPage -
              std::min(kMaxMenuItemsPerPage,
                       source.resources.all_of<MenuItem>(source.window).size())) {}

  // `depth` is where the items land in the whole tree, counted from its top.
  Result<std::vector<std::shared_ptr<MenuItem>>> build(const json& items, std::size_t depth,
                                                       const std::string& path) {
    // Item paths read like "item 1.2", meaning the second item in the submenu of the first. Each
    // nested call extends the path it was given.
    if (!items.is_array())
      return Error{path_prefix(path) + "expected an array of menu items, found " +
                   calls::describe_json_value(items)};
    // Checked before looking at any element, so even an empty array is refused at too great a
    // depth.
    if (depth > kMaxMenuDepth)
      return Error{path_prefix(path) + too_deep()};
    std::vector<std::shared_ptr<MenuItem>> built;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string here = (path.empty() ? "item " : path + ".") + std::to_string(i + 1);
      built.push_back(TRY(item(items[i], depth, here)));
    }
    return built;
  }

  // A failed build leaves the page's existing items as they were: in no menu.
  void undo() {
    // A failed build may already have put existing items into new submenus, which are then
    // discarded. Without this reset they would keep that parent pointer and be refused later as
    // already in a menu.
    for (const auto& item : existing_)
      item->parent = nullptr;
  }

  // Puts the new items (not the existing ones) into the page's table.
  void register_new(const std::vector<std::shared_ptr<MenuItem>>& items) {
    for (const auto& item : items) {
      // Existing items and their subtrees are already in the table, so they are skipped whole, and
      // recursion only follows new items.
      if (std::find(existing_.begin(), existing_.end(), item) != existing_.end())
        continue;
      source_.resources.add(source_.window, item);
      register_new(item->items());
    }
  }

 private:
  static std::string path_prefix(const std::string& path) {
    return path.empty() ? "" : path + ": ";
  }

  Result<std::shared_ptr<MenuItem>> item(const json& value, std::size_t depth,
                                         const std::string& path) {
    // Only non-negative integers count as item ids. A negative or fractional number falls through
    // to the object error.
    if (value.is_number_unsigned())
      return existing(value.get<ResourceId>(), depth, path);
    if (!value.is_object())
      return Error{path + ": expected a menu item object or an item id, found " +
                   calls::describe_json_value(value)};
    // Which item no longer fits says nothing: the page is full.
    if (room_ == 0)
      return Error{"a page holds at most " + std::to_string(kMaxMenuItemsPerPage) + " menu items"};
    // Room is spent before the keys are checked. A failure anywhere discards the whole build, so
    // this never leaks.
    --room_;
    static constexpr std::array<std::string_view, 8> kKeys{
        "id", "text", "enabled", "accelerator", "checked", "icon", "items", "predefined"};
    int kinds = 0;
    for (const auto& [key, unused] : value.items()) {
      if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end())
        return Error{path + ": unknown key `" + key + "`"};
      // Counts keys that are present, so {"checked": null, "icon": 3} is refused even though
      // `bool_of` would treat that null as absent.
      kinds += key == "checked" || key == "icon" || key == "items" || key == "predefined";
    }
    if (kinds > 1)
      return Error{path + ": give at most one of `checked`, `icon`, `items`, `predefined`"};

    auto made = std::make_shared<MenuItem>();
    // A predefined item gets its default text here, and a `text` key, read next, replaces it. A
    // `text` of null passes the missing-text check and leaves the text empty.
    if (value.contains("predefined")) {
      const auto name = TRY(string_of(value, "predefined", path));
      const auto predefined = predefined_from_name(*name);
      if (!predefined)
        return Error{path + ": unknown predefined item \"" + *name + "\""};
      made->kind = MenuItemKind::predefined;
      made->predefined = *predefined;
      made->text = predefined_text(*predefined, source_.product_name);
    } else if (!value.contains("text")) {
      return Error{path + ": missing `text`"};
    }
    if (auto text = TRY(string_of(value, "text", path)))
      made->text = std::move(*text);
    made->id = TRY(string_of(value, "id", path));
    if (auto enabled = TRY(bool_of(value, "enabled", path)))
      made->enabled = *enabled;
    if (auto accelerator = TRY(string_of(value, "accelerator", path))) {
      if (auto checked = gtk_accelerator(*accelerator); !checked)
        return Error{path + ": " + checked.error()};
      made->accelerator = std::move(accelerator);
    }
    if (auto checked = TRY(bool_of(value, "checked", path))) {
      made->kind = MenuItemKind::check;
      made->checked = *checked;
    }
    if (value.contains("icon")) {
      const auto& icon = value["icon"];
      if (!icon.is_number_unsigned())
        return Error{path + ": `icon` must be an image id"};
      auto image = source_.resources.get<Image>(source_.window, icon.get<ResourceId>());
      if (!image)
        return Error{path + ": " + image.error()};
      made->kind = MenuItemKind::icon;
      made->icon = std::move(image).value();
    }
    if (value.contains("items")) {
      made->kind = MenuItemKind::submenu;
      // Children are built one level deeper, and their paths extend this item's path.
      auto children = TRY(build(value["items"], depth + 1, path));
      for (auto& child : children)
        made->insert(made->items().size(), std::move(child));
    }
    return made;
  }

  Result<std::shared_ptr<MenuItem>> existing(ResourceId rid, std::size_t depth,
                                             const std::string& path) {
    auto found = source_.resources.get<MenuItem>(source_.window, rid);
    if (!found)
      return Error{path + ": " + found.error()};
    auto item = std::move(found).value();
    // Also checked against `existing_`: top-level picks keep a null parent until inserted, so the
    // same id given twice in one call would otherwise pass.
    if (item->parent != nullptr ||
        std::find(existing_.begin(), existing_.end(), item) != existing_.end())
      return Error{path + ": menu item " + std::to_string(rid) + " is already in a menu"};
    // If the target is this item or lies inside it, inserting the item would make it contain
    // itself.
    if (target_.is_or_is_inside(*item))
      return Error{path + ": menu item " + std::to_string(rid) + " cannot go inside itself"};
    // Its own submenus move down with it.
    if (depth + item->levels_below() > kMaxMenuDepth)
      return Error{path + ": " + too_deep()};
    existing_.push_back(item);
    return item;
  }

  // An absent key and an explicit null both mean not given.
  static Result<std::optional<std::string>> string_of(const json& value, const char* key,
                                                      const std::string& path) {
    const auto found = value.find(key);
    if (found == value.end() || found->is_null())
      return std::optional<std::string>();
    if (!found->is_string())
      return Error{path + ": `" + key + "` must be a string"};
    return std::optional(found->get<std::string>());
  }

  static Result<std::optional<bool>> bool_of(const json& value, const char* key,
                                             const std::string& path) {
    const auto found = value.find(key);
    if (found == value.end() || found->is_null())
      return std::optional<bool>();
    if (!found->is_boolean())
      return Error{path + ": `" + key + "` must be true or false"};
    return std::optional(found->get<bool>());
  }

  const MenuItemSource& source_;
  const MenuContainer& target_;
  std::vector<std::shared_ptr<MenuItem>> existing_;
  // How many more new items the page may hold.
  std::size_t room_;
};

}  // namespace

// Items land at the target's own depth: 0 for a menu, 1 inside a submenu item that sits directly
// in a menu.
Result<std::vector<std::shared_ptr<MenuItem>>> take_menu_items(const MenuItemSource& source,
                                                               const nlohmann::json& items,
                                                               const MenuContainer& target) {
  ItemBuilder builder(source, target);
  auto built = builder.build(items, target.depth_of_items(), "");
  if (!built) {
    builder.undo();
    return built;
  }
  builder.register_new(built.value());
  return built;
}

}  // namespace tovira::shell
