/*
 * Registers the "path" group. Each row runs on the UI thread, reads its payload through a fresh
 * ArgumentReader, checks its path arguments, passes them to the path_text functions and answers
 * with a JSON string, or a JSON boolean for is_absolute. Only resolve reads process state (the
 * working directory), and only resolve_directory looks up a user directory.
 */
#include "shell/path_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "calls/argument_reader.hpp"
#include "calls/command_registry.hpp"
#include "shell/path_text.hpp"
#include "shell/user_directories.hpp"

namespace tovira::shell {
namespace {

using calls::ArgumentReader;

// What every path argument must be beyond a string: the text functions would
// accept these, but no file on this system can have such a name.
Status check_path(const ArgumentReader& args, std::string_view key, std::string_view path) {
  // Empty and NUL-containing paths are refused before any arithmetic, so "" never reaches
  // normalize here and never comes back as ".".
  if (path.empty())
    return args.invalid(key, "path must not be empty");
  if (path.find('\0') != std::string_view::npos)
    return args.invalid(key, "path must not contain a NUL character");
  return ok_status();
}

Result<std::string> path_argument(const ArgumentReader& args) {
  std::string path = TRY(args.required_string("path"));
  TRY(check_path(args, "path", path));
  return path;
}

Result<std::vector<std::string>> paths_argument(const ArgumentReader& args) {
  const nlohmann::json& array = *TRY(args.required_array("paths"));
  std::vector<std::string> paths;
  // Elements are checked in order, and the first non-string or bad path ends the command with an
  // error on the "paths" key.
  for (const auto& element : array) {
    if (!element.is_string())
      return args.invalid("paths", "paths must be an array of strings");
    paths.push_back(element.get<std::string>());
    TRY(check_path(args, "paths", paths.back()));
  }
  return paths;
}

Result<std::string> working_directory() {
  std::error_code error;
  // The error_code overload reports failure instead of throwing, for example when the working
  // directory has been deleted.
  const auto path = std::filesystem::current_path(error);
  if (error)
    return Error{"the working directory is not known: " + error.message()};
  return path.string();
}

Answer text(std::string_view value) {
  return JsonText{json_string(value)};
}

Answer resolve_directory_command(const ArgumentReader& args) {
  const std::string name = TRY(args.required_string("directory"));
  auto located = locate_user_directory(name);
  // An unknown name fails before the optional path is read, so a bad path given with it is not
  // reported.
  if (!located)
    // Said plainly, as web content matches it: the name is well-formed, it
    // just names no directory.
    return Error{"unknown directory " + json_string(name)};
  const std::optional<std::string> path = TRY(args.optional_string("path"));
  if (path) {
    TRY(check_path(args, "path", *path));
    if (path_text::is_absolute(*path))
      return args.invalid("path", "path must be relative");
  }
  // The lookup's own error is returned only after the path has passed its checks. With directory
  // "/d" and path "a/../b/", the answer is normalize_resolved("/d/a/../b/"), which is "/d/b".
  const std::string directory = TRY(std::move(*located));
  return text(path ? path_text::normalize_resolved(directory + "/" + *path) : directory);
}

Answer resolve_command(const ArgumentReader& args) {
  const auto paths = TRY(paths_argument(args));
  // Only a list without an absolute path needs the working directory, which
  // may have been removed.
  std::string base;
  // When any part is absolute, resolve stops before it reaches the base, so the empty base is
  // never used.
  if (std::ranges::none_of(paths, path_text::is_absolute))
    base = TRY(working_directory());
  return text(path_text::resolve(paths, base));
}

Answer basename_command(const ArgumentReader& args) {
  const std::string path = TRY(path_argument(args));
  const std::optional<std::string> ext = TRY(args.optional_string("ext"));
  // Without ext an empty suffix is passed, and that removes nothing.
  return text(path_text::basename(path, ext.value_or("")));
}

calls::CommandRow row(std::string_view command, std::function<Answer(const ArgumentReader&)> run) {
  return {calls::group_command_name("path", command), calls::RunsOn::ui_thread,
          calls::answering([command, run = std::move(run)](const calls::Call& call) {
            // Each call gets its own reader over its payload, built with the bare command name.
            return run(ArgumentReader(command, call.payload));
          })};
}

// A command of one path argument answering a string.
calls::CommandRow text_row(std::string_view command, std::string (*compute)(std::string_view)) {
  return row(command, [compute](const ArgumentReader& args) -> Answer {
    return text(compute(TRY(path_argument(args))));
  });
}

}  // namespace

void register_path_commands(calls::CommandRegistry& registry) {
  registry.add(row("resolve_directory", resolve_directory_command));
  registry.add(row("resolve", resolve_command));
  registry.add(text_row("normalize", path_text::normalize));
  registry.add(row("join", [](const ArgumentReader& args) -> Answer {
    return text(path_text::join(TRY(paths_argument(args))));
  }));
  registry.add(text_row("dirname", path_text::dirname));
  registry.add(row("basename", basename_command));
  registry.add(text_row("extname", path_text::extname));
  registry.add(row("is_absolute", [](const ArgumentReader& args) -> Answer {
    return JsonText{path_text::is_absolute(TRY(path_argument(args))) ? "true" : "false"};
  }));
}

}  // namespace tovira::shell
