#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira::shell {

// A keyboard shortcut in the portable form pages use ("CmdOrCtrl+Shift+P",
// "Alt+F4", "Ctrl+-") as GTK's accelerator text ("<Control><Shift>p").
// Modifiers are case-insensitive; on Linux "CmdOrCtrl" is Control and "Cmd"
// or "Super" is the Super key. Fails with the reason for web content.
Result<std::string> gtk_accelerator(std::string_view portable);

}  // namespace tovira::shell
