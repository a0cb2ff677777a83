/*
 * Finds processes below a root by name and reads a process's peak memory, both from /proc.
 * all_processes takes one snapshot of the parent and command name of every numeric /proc entry,
 * and descendants_named follows each entry's parent chain inside that snapshot.
 */
#include "e2e/support/processes.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tovira::e2e {
namespace {

struct ProcessEntry {
  pid_t parent = 0;
  std::string name;
};

// /proc/<pid>/stat: "pid (name) state ppid ..."; the name may hold spaces
// and parentheses, so it ends at the last ')'.
std::map<pid_t, ProcessEntry> all_processes() {
  std::map<pid_t, ProcessEntry> table;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string id = entry.path().filename().string();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    // An entry that vanished after listing leaves empty text and is skipped.
    if (open == std::string::npos || close == std::string::npos || close < open)
      continue;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    table[static_cast<pid_t>(std::stoi(id))] = {parent, text.substr(open + 1, close - open - 1)};
  }
  return table;
}

}  // namespace

std::vector<pid_t> descendants_named(pid_t root, std::string_view name) {
  const auto table = all_processes();
  std::vector<pid_t> found;
  for (const auto& [pid, entry] : table) {
    // Walk up from each process; one that reaches `root` is below it.
    for (pid_t up = entry.parent; up > 1;) {
      // The walk starts at the parent, so root itself is never listed, and it ends at pid 1 or at
      // a parent missing from the snapshot.
      if (up == root) {
        if (std::string_view(entry.name).starts_with(name))
          found.push_back(pid);
        break;
      }
      const auto parent = table.find(up);
      if (parent == table.end())
        break;
      up = parent->second.parent;
    }
  }
  return found;
}

std::int64_t peak_memory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // VmHWM is given in kB: "VmHWM:   20480 kB" yields 20480 * 1024 = 20971520 bytes; -1 means there
  // was no such line or no file.
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

}  // namespace tovira::e2e
