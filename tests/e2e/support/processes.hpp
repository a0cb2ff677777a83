#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace tovira::e2e {

// The processes below `root` (children, their children, ...) whose command
// name starts with `name` (the kernel keeps 15 characters of it).
std::vector<pid_t> descendants_named(pid_t root, std::string_view name);

// The highest resident memory of process `pid` so far (VmHWM), in bytes; -1
// when it cannot be read.
std::int64_t peak_memory(pid_t pid);

}  // namespace tovira::e2e
