#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovira::hub {

// "$HOME/.tovira/session.json", formed afresh from the environment on every
// call; nothing when HOME is unset. None of these operations reports failure.
// None follows a symbolic link in place of the folder or the file; saving
// narrows a folder of the user's own to 0700 and writes nothing into a folder
// that belongs to someone else.
std::optional<std::filesystem::path> get_shared_session_file();
// The file's text with Unicode white space trimmed; nothing when missing,
// unreadable, not UTF-8 or blank.
std::optional<std::string> load_shared_session();
// Writes `text` unchanged as the file's whole content (atomically replaced).
void save_shared_session(std::string_view text);
void clear_shared_session();

}  // namespace tovira::hub
