#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace tovira::shell {

// Where the per-user directory web content calls `name` ("config",
// "localData", "desktop"...) is on this system, absolute and normalized, by the
// XDG rules: the environment (relative values ignored) and
// <config>/user-dirs.dirs, read on every call. Nothing is created.
//
// Nothing for a name it does not know. Fails with "the home directory is not
// known" when HOME is needed but unset or relative, and with
// `directory "<name>" is not set on this system` when the system has none.
std::optional<Result<std::string>> locate_user_directory(std::string_view name);

}  // namespace tovira::shell
