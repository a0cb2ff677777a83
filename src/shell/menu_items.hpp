#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "shell/menu_model.hpp"
#include "support/result.hpp"

namespace tovira::shell {

// Where new items come from: the page's table, for icons and existing items.
struct MenuItemSource {
  PageResources& resources;
  std::string_view window;
  std::string_view product_name;
};

// The items a page asks to add to `target`, each either a description or the
// id of an item of its own that is in no menu:
//   {"id"?, "text", "enabled"?, "accelerator"?}         a plain item
//   ... with "checked": bool                              a check item
//   ... with "icon": image id                             an icon item
//   ... with "items": [...]                               a submenu
//   {"predefined": "copy" | ... | "separator", "text"?}   the shell's own
// Refused when an item would sit deeper than kMaxMenuDepth in the whole tree
// of `target`, or the page would hold more than kMaxMenuItemsPerPage items.
// New items are in the page's table once this succeeds; on failure nothing
// was added or changed. Fails with the reason ("item 2: ...").
Result<std::vector<std::shared_ptr<MenuItem>>> take_menu_items(const MenuItemSource& source,
                                                               const nlohmann::json& items,
                                                               const MenuContainer& target);

}  // namespace tovira::shell
