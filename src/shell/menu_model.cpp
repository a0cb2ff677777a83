/*
 * Keeps the menu tree: each container owns its children through shared pointers, and each child
 * holds a plain back-pointer in `parent`. `insert`, `remove`, `release_items` and `closing` are
 * the steps that keep those two links in step. The depth queries and searches walk the same links,
 * and the predefined table maps names, enum values and display texts. `items_json` and `find_item`
 * are the read-only views the commands use.
 */
#include "shell/menu_model.hpp"

#include <algorithm>
#include <array>

#include "support/json_writer.hpp"

namespace tovira::shell {

// Does not detach the item from any previous parent, so callers must pass an item with no parent.
// Position is clamped: inserting at 9 into two items appends.
void MenuContainer::insert(std::size_t position, std::shared_ptr<MenuItem> item) {
  item->parent = this;
  const auto at = items_.begin() + static_cast<std::ptrdiff_t>(std::min(position, items_.size()));
  items_.insert(at, std::move(item));
}

bool MenuContainer::remove(const MenuItem& item) {
  // Matches by address and only among direct children. An item deeper in the tree gives false.
  const auto found = std::find_if(items_.begin(), items_.end(),
                                  [&](const auto& held) { return held.get() == &item; });
  if (found == items_.end())
    return false;
  (*found)->parent = nullptr;
  items_.erase(found);
  return true;
}

std::size_t MenuContainer::depth_of_items() const {
  std::size_t depth = 0;
  // Counts this container and every MenuItem above it, stopping at a Menu root. A Menu gives 0,
  // and a submenu item sitting in a menu gives 1.
  for (const auto* at = dynamic_cast<const MenuItem*>(this); at != nullptr;
       at = dynamic_cast<const MenuItem*>(at->parent))
    ++depth;
  return depth;
}

std::size_t MenuContainer::levels_below() const {
  std::size_t levels = 0;
  // Walks one level at a time. No children gives 0, and a child with a grandchild gives 2.
  std::vector<const MenuContainer*> level{this};
  while (true) {
    std::vector<const MenuContainer*> next;
    for (const MenuContainer* container : level) {
      for (const auto& item : container->items_)
        next.push_back(item.get());
    }
    if (next.empty())
      return levels;
    ++levels;
    level = std::move(next);
  }
}

std::vector<ResourceId> MenuContainer::descendants() const {
  std::vector<ResourceId> all;
  // Gives the rids of the whole subtree, excluding this container, in stack order rather than
  // display order.
  std::vector<const MenuContainer*> pending{this};
  while (!pending.empty()) {
    const MenuContainer* container = pending.back();
    pending.pop_back();
    for (const auto& item : container->items_) {
      all.push_back(item->rid());
      pending.push_back(item.get());
    }
  }
  return all;
}

void MenuContainer::release_items() {
  for (const auto& item : items_)
    item->parent = nullptr;
  items_.clear();
}

void MenuItem::closing() {
  // Leaves its parent first, then drops its children, which stay alive wherever else they are held
  // but with no parent.
  if (parent != nullptr)
    parent->remove(*this);
  release_items();
}

bool MenuItem::is_or_is_inside(const MenuItem& item) const {
  for (const MenuItem* at = this; at != nullptr; at = dynamic_cast<const MenuItem*>(at->parent)) {
    if (at == &item)
      return true;
  }
  return false;
}

namespace {

struct PredefinedName {
  Predefined item;
  std::string_view name;
  std::string_view text;
};

// `predefined_text` indexes this table by the enum's value, so the entry at each index must be
// that value's.
constexpr std::array<PredefinedName, 12> kPredefined{{
    {Predefined::copy, "copy", "Copy"},
    {Predefined::cut, "cut", "Cut"},
    {Predefined::paste, "paste", "Paste"},
    {Predefined::select_all, "select_all", "Select All"},
    {Predefined::undo, "undo", "Undo"},
    {Predefined::redo, "redo", "Redo"},
    {Predefined::minimize, "minimize", "Minimize"},
    {Predefined::maximize, "maximize", "Maximize"},
    {Predefined::close_window, "close_window", "Close Window"},
    {Predefined::quit, "quit", "Quit"},
    {Predefined::about, "about", "About"},
    {Predefined::separator, "separator", ""},
}};

}  // namespace

std::optional<Predefined> predefined_from_name(std::string_view name) {
  for (const auto& entry : kPredefined) {
    if (entry.name == name)
      return entry.item;
  }
  return std::nullopt;
}

std::string predefined_text(Predefined item, std::string_view product_name) {
  const std::string text(kPredefined[static_cast<std::size_t>(item)].text);
  // Quit and About get the product name appended: quit with "Editor" gives "Quit Editor".
  if (item == Predefined::quit || item == Predefined::about)
    return text + " " + std::string(product_name);
  return text;
}

std::string_view kind_name(MenuItemKind kind) {
  switch (kind) {
    case MenuItemKind::normal:
      return "normal";
    case MenuItemKind::check:
      return "check";
    case MenuItemKind::icon:
      return "icon";
    case MenuItemKind::submenu:
      return "submenu";
    case MenuItemKind::predefined:
      return "predefined";
  }
  return "normal";
}

std::shared_ptr<MenuItem> find_item(const MenuContainer& container, std::string_view id) {
  // The items still to look at, the next one last: depth first, in order.
  std::vector<const std::shared_ptr<MenuItem>*> pending;
  const auto push_items = [&](const MenuContainer& of) {
    // Pushes children in reverse, so the first child is popped first and the walk is pre-order in
    // display order. The first match wins when ids repeat.
    for (auto item = of.items().rbegin(); item != of.items().rend(); ++item)
      pending.push_back(&*item);
  };
  push_items(container);
  while (!pending.empty()) {
    const auto& item = *pending.back();
    pending.pop_back();
    if (item->id == id)
      return item;
    push_items(*item);
  }
  return nullptr;
}

// Writes one object per direct child with its rid, optional string id (or null), kind name and
// text.
std::string items_json(const MenuContainer& container) {
  JsonWriter json;
  json.begin_array();
  for (const auto& item : container.items()) {
    json.begin_object()
        .key("rid")
        .number(item->rid())
        .key("id")
        .string_or_null(item->id)
        .key("kind")
        .string(kind_name(item->kind))
        .key("text")
        .string(item->text)
        .end_object();
  }
  json.end_array();
  return json.take();
}

}  // namespace tovira::shell
