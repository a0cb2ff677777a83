#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovira::shell {

// The longest name tray_icon_name gives.
inline constexpr std::size_t kMaxTrayIconName = 128;

// The name a tray icon with the page's `id` goes by outside the program: the
// tail of its D-Bus object path and the stem of its picture files. Only
// letters, digits and "_", at most kMaxTrayIconName of them.
//
// Different ids get different names, so no icon takes another's bus object or
// pictures: letters and digits stand for themselves and every other byte, "_"
// included, is "_" and two hex digits. A name that would be longer keeps a
// prefix and ends in "__" and the SHA-256 of the whole id; "__" appears in no
// escaped name.
std::string tray_icon_name(std::string_view id);

}  // namespace tovira::shell
