#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/image.hpp"
#include "shell/resource_table.hpp"

namespace tovira::shell {

class MenuItem;

// Items sit at most this many submenus below the menu that holds them, so
// every walk of a tree stays short.
inline constexpr std::size_t kMaxMenuDepth = 16;
// Menu items one page may hold, in all its menus together. Every change
// redraws whole menus: 2000 items in one menu bar take GTK about 0.4 s to
// build and tear down, and the cost grows faster than the count.
inline constexpr std::size_t kMaxMenuItemsPerPage = 2000;

// What holds menu items in order: a menu, or a submenu item.
class MenuContainer {
 public:
  virtual ~MenuContainer() = default;
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }

  // How many submenus lie between the items placed here and the top of the
  // tree: 0 for a menu, 1 for a submenu directly in a menu or in none.
  std::size_t depth_of_items() const;
  // How many levels of items it holds: 0 when empty, 1 when no item of it is
  // a submenu with items.
  std::size_t levels_below() const;

  // `position` is clamped to the end. The item must belong to no container
  // and fit: its deepest item at most kMaxMenuDepth (take_menu_items checks).
  void insert(std::size_t position, std::shared_ptr<MenuItem> item);
  // The item leaves this container; false when it is not here.
  bool remove(const MenuItem& item);
  // Whether `item` is this container or holds it, at any depth.
  virtual bool is_or_is_inside(const MenuItem& item) const = 0;

 protected:
  // Every item at any depth, for freeing them with their container.
  std::vector<ResourceId> descendants() const;
  void release_items();

 private:
  std::vector<std::shared_ptr<MenuItem>> items_;
};

// A tree of items that can be a window's menu bar, a context menu or a tray
// icon's menu.
class Menu final : public Resource, public MenuContainer {
 public:
  static constexpr std::string_view kKindName = "menu";
  std::string_view kind_name() const override { return kKindName; }
  std::vector<ResourceId> owned() const override { return descendants(); }
  void closing() override { release_items(); }
  bool is_or_is_inside(const MenuItem&) const override { return false; }
};

enum class MenuItemKind { normal, check, icon, submenu, predefined };

// The items whose action is the shell's own.
enum class Predefined {
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,
  maximize,
  close_window,
  quit,
  about,
  separator,
};

class MenuItem final : public Resource, public MenuContainer {
 public:
  static constexpr std::string_view kKindName = "menu item";
  std::string_view kind_name() const override { return kKindName; }
  std::vector<ResourceId> owned() const override { return descendants(); }
  void closing() override;
  bool is_or_is_inside(const MenuItem& item) const override;

  MenuItemKind kind = MenuItemKind::normal;
  // The page's own name for it, reported back when it is activated.
  std::optional<std::string> id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  // As the page gave it ("CmdOrCtrl+Shift+P"); checked when set.
  std::optional<std::string> accelerator;
  std::shared_ptr<Image> icon;
  Predefined predefined = Predefined::separator;

  // The container that holds it; nullptr while it is in none.
  MenuContainer* parent = nullptr;
};

// "copy", "select_all", ...; nothing for another name.
std::optional<Predefined> predefined_from_name(std::string_view name);
// The text an item shows when the page gives none.
std::string predefined_text(Predefined item, std::string_view product_name);
std::string_view kind_name(MenuItemKind kind);

// The item `id` at any depth below `container`, depth first; nullptr if none.
std::shared_ptr<MenuItem> find_item(const MenuContainer& container, std::string_view id);

// The items of `container` as JSON: [{"rid","id","kind","text"}].
std::string items_json(const MenuContainer& container);

}  // namespace tovira::shell
