/*
 * Resolves the directory names pages use ("appData", "download", ...) to absolute paths by the XDG
 * base-directory and user-dirs rules. locate_user_directory finds the name in a fixed table, whose
 * locator reads environment variables and falls back to paths under HOME. The app directories add
 * the product identifier, and the user directories are parsed from user-dirs.dirs in the config
 * home. An unknown name yields nullopt. A known one that cannot be resolved yields an error naming
 * it.
 */
#include "shell/user_directories.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "config/identity.hpp"
#include "shell/path_text.hpp"
#include "support/json_text.hpp"

namespace tovira::shell {
namespace {

constexpr std::string_view kHomeVariable = "$HOME";

Error not_set(std::string_view name) {
  return Error{"directory " + json_string(name) + " is not set on this system"};
}

// A relative value is invalid by the XDG rules and counts as unset.
std::optional<std::string> absolute_variable(const char* name) {
  // A relative value such as HOME=me counts as unset.
  const char* value = std::getenv(name);
  if (value == nullptr || !path_text::is_absolute(value))
    return std::nullopt;
  return path_text::normalize_resolved(value);
}

std::string under(std::string_view base, std::string_view child) {
  std::string path(base);
  path.append("/").append(child);
  return path_text::normalize_resolved(path);
}

Result<std::string> home() {
  if (auto value = absolute_variable("HOME"))
    return std::move(*value);
  return Error{"the home directory is not known"};
}

// HOME is consulted only when the variable is unset or relative: with XDG_DATA_HOME=/d the answer
// is /d even without HOME.
Result<std::string> variable_or_home(const char* variable, std::string_view under_home) {
  if (auto value = absolute_variable(variable))
    return std::move(*value);
  return under(TRY(home()), under_home);
}

Result<std::string> config_home() {
  return variable_or_home("XDG_CONFIG_HOME", ".config");
}

Result<std::string> data_home() {
  return variable_or_home("XDG_DATA_HOME", ".local/share");
}

Result<std::string> cache_home() {
  return variable_or_home("XDG_CACHE_HOME", ".cache");
}

// Takes a Result so an error from the base passes through unchanged.
Result<std::string> app_directory(Result<std::string> base) {
  return under(TRY(std::move(base)), config::kIdentifier);
}

// The value of one line of user-dirs.dirs, `XDG_<key>_DIR="<value>"` with a
// backslash taking the next character literally; nothing for a line that is
// blank, a comment, malformed, or neither "$HOME"-based nor absolute.
std::optional<std::string> user_dirs_value(std::string_view line, std::string_view key) {
  // Leading spaces and tabs are allowed, but none around "=", since the prefix must match exactly.
  const auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos)
    return std::nullopt;
  line.remove_prefix(start);
  const std::string prefix = "XDG_" + std::string(key) + "_DIR=\"";
  if (!line.starts_with(prefix))
    return std::nullopt;
  line.remove_prefix(prefix.size());
  std::string value;
  std::size_t at = 0;
  // A backslash takes the next character as it is; a backslash with nothing after it is kept
  // itself. "a\"b" gives a"b.
  for (; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size())
      ++at;
    value += line[at];
  }
  // A value with no closing quote, or with anything but blanks after it, is rejected: "/m" # note
  // fails.
  if (at == line.size() || line.find_first_not_of(" \t", at + 1) != std::string_view::npos)
    return std::nullopt;
  // "$HOME" alone or "$HOME/x" count as home-based; "$HOMEx" does not, and, not being absolute, is
  // rejected.
  const bool home_based =
      value.starts_with(kHomeVariable) &&
      (value.size() == kHomeVariable.size() || value[kHomeVariable.size()] == '/');
  if (!home_based && !path_text::is_absolute(value))
    return std::nullopt;
  return value;
}

// The directory user-dirs.dirs names XDG_<key>_DIR, else `fallback` under the
// home directory when there is one.
Result<std::string> from_user_dirs(std::string_view name, std::string_view key,
                                   std::optional<std::string_view> fallback = std::nullopt) {
  // If no config home can be found, the lookup fails even when a fallback exists. A file that
  // cannot be opened yields no lines and falls through to the fallback.
  std::ifstream file(TRY(config_home()) + "/user-dirs.dirs");
  std::optional<std::string> value;
  // The file is shell syntax: a later assignment wins.
  for (std::string line; std::getline(file, line);) {
    // An invalid later line does not erase an earlier valid one.
    if (auto found = user_dirs_value(line, key))
      value = std::move(found);
  }
  if (!value) {
    // Only "desktop" passes a fallback; the other user directories answer not_set when the file
    // names none.
    if (fallback)
      return under(TRY(home()), *fallback);
    return not_set(name);
  }
  // "$HOME/Music" keeps "/Music" after the variable and joins it to HOME; "$HOME" alone joins an
  // empty child.
  if (value->starts_with(kHomeVariable))
    return under(TRY(home()), value->substr(kHomeVariable.size()));
  return path_text::normalize_resolved(*value);
}

Result<std::string> resource_directory(std::string_view name) {
  std::error_code error;
  // The directory holding the running executable; an unreadable link counts as unset.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return not_set(name);
  return path_text::normalize_resolved(executable.parent_path().string());
}

struct Named {
  std::string_view name;
  Result<std::string> (*locate)(std::string_view name);
};

// "data" and "localData" resolve alike, as do "appData" and "appLocalData".
constexpr Named kDirectories[] = {
    {"config", [](std::string_view) { return config_home(); }},
    {"data", [](std::string_view) { return data_home(); }},
    {"localData", [](std::string_view) { return data_home(); }},
    {"cache", [](std::string_view) { return cache_home(); }},
    {"home", [](std::string_view) { return home(); }},
    {"runtime",
     [](std::string_view name) -> Result<std::string> {
       if (auto value = absolute_variable("XDG_RUNTIME_DIR"))
         return std::move(*value);
       return not_set(name);
     }},
    {"temp",
     [](std::string_view) -> Result<std::string> {
       // Never fails: an unset or relative TMPDIR gives "/tmp".
       return absolute_variable("TMPDIR").value_or("/tmp");
     }},
    {"font",
     [](std::string_view) -> Result<std::string> { return under(TRY(data_home()), "fonts"); }},
    {"executable", [](std::string_view) { return variable_or_home("XDG_BIN_HOME", ".local/bin"); }},
    {"resource", resource_directory},
    {"appConfig", [](std::string_view) { return app_directory(config_home()); }},
    {"appData", [](std::string_view) { return app_directory(data_home()); }},
    {"appLocalData", [](std::string_view) { return app_directory(data_home()); }},
    {"appCache", [](std::string_view) { return app_directory(cache_home()); }},
    {"appLog",
     [](std::string_view) -> Result<std::string> {
       return under(TRY(app_directory(data_home())), "logs");
     }},
    {"desktop", [](std::string_view name) { return from_user_dirs(name, "DESKTOP", "Desktop"); }},
    {"document", [](std::string_view name) { return from_user_dirs(name, "DOCUMENTS"); }},
    {"download", [](std::string_view name) { return from_user_dirs(name, "DOWNLOAD"); }},
    {"picture", [](std::string_view name) { return from_user_dirs(name, "PICTURES"); }},
    {"audio", [](std::string_view name) { return from_user_dirs(name, "MUSIC"); }},
    {"video", [](std::string_view name) { return from_user_dirs(name, "VIDEOS"); }},
    {"public", [](std::string_view name) { return from_user_dirs(name, "PUBLICSHARE"); }},
    {"template", [](std::string_view name) { return from_user_dirs(name, "TEMPLATES"); }},
};

}  // namespace

// Names match exactly and case-sensitively; the first row that matches is used.
std::optional<Result<std::string>> locate_user_directory(std::string_view name) {
  for (const auto& directory : kDirectories) {
    if (directory.name == name)
      return directory.locate(name);
  }
  return std::nullopt;
}

}  // namespace tovira::shell
