#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "commands/external_opener.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temp_dir.hpp"

namespace tovira::commands::testing {

// A stand-in for the system opener in a directory that is, for the object's
// lifetime, the whole of PATH. Each run writes its argument count, a newline
// and its first argument to a file named after its pid, and the descriptors
// it had open to "<pid>.fds" beside it.
class FakeOpener {
 public:
  FakeOpener() : path_("PATH", dir_.path().string()) {
    const auto script = dir_.path() / std::string(kOpenerProgram);
    std::ofstream(script) << "#!/bin/sh\n"
                          << "out='" << dir_.path().string() << "'/$$\n"
                          << "fds=''; for f in /proc/$$/fd/*; do fds=\"$fds ${f##*/}\"; done\n"
                          << "printf '%s ' \"$fds\" > \"$out.fds\"\n"
                          << "printf '%s\\n%s' \"$#\" \"$1\" > \"$out.tmp\"\n"
                          << "/bin/mv \"$out.tmp\" \"$out\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }

  // What the run with this pid recorded ("count\nargument"), once it has.
  std::optional<std::string> recorded(pid_t pid) const {
    const auto file = dir_.path() / std::to_string(pid);
    for (int i = 0; i < 3000 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return read(file);
  }

  // The descriptors the run with this pid had open, as " 0 1 2 10 ".
  std::optional<std::string> open_descriptors(pid_t pid) const {
    if (!recorded(pid))
      return std::nullopt;
    return read(dir_.path() / (std::to_string(pid) + ".fds"));
  }

  // Runs that have finished recording.
  std::size_t runs() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename() != kOpenerProgram && !entry.path().has_extension())
        ++count;
    }
    return count;
  }

 private:
  static std::optional<std::string> read(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in)
      return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test_support::TempDir dir_;
  test_support::ScopedEnv path_;
};

}  // namespace tovira::commands::testing
