#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>

#include "config/app_config.hpp"
#include "config/default_icon.hpp"
#include "config/permission_table.hpp"
#include "support/result.hpp"

namespace tovira::config {

// Everything fixed at build time that the shell needs to start: the
// configuration record, the permission table, the package information and the
// default window icon.
struct GeneratedContext {
  AppConfig config;
  PackageInfo package;
  PermissionTable permissions;
  std::span<const std::uint8_t, kIconBytes> default_icon;
};

Result<GeneratedContext> build_generated_context();

using ContextBuilder = std::function<Result<GeneratedContext>()>;

// How building on the context thread can end.
enum class ContextFailure {
  // The thread could not be created; the error names the system's reason.
  ThreadNotCreated,
  // The builder failed or threw.
  BuildFailed,
};

struct ContextError {
  ContextFailure kind;
  std::string text;
};

// Runs `build` on a short-lived thread with an 8 MiB stack, so that building
// never depends on how much stack the calling thread was given, and waits for
// it. Tests pass a builder of their own to reach the failure paths.
std::variant<GeneratedContext, ContextError> build_on_context_thread(const ContextBuilder& build);

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

}  // namespace tovira::config
