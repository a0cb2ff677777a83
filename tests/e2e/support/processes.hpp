#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace tovira::e2e {

// The processes below `root` (children, their children, ...) whose command
// name starts with `name` (the kernel keeps 15 characters of it).
std::vector<pid_t> descendants_named(pid_t root, std::string_view name);

}  // namespace tovira::e2e
