#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira::shell {

// A keyboard shortcut in the portable form pages use ("CmdOrCtrl+Shift+P",
// "Alt+F4", "Ctrl+-") as GTK's accelerator text ("<Control><Shift>p").
// Modifiers are case-insensitive; on Linux "CmdOrCtrl" is Control and "Cmd"
// or "Super" is the Super key. A key that types a character ("K", "Shift+K",
// "Space", "-") needs Ctrl, Alt or Super; keys that type nothing (F1, Escape,
// Delete) may stand alone. Fails with the reason for web content.
Result<std::string> gtk_accelerator(std::string_view portable);

}  // namespace tovira::shell
