/*
 * Tests locate_user_directory, which maps a fixed set of names to paths or errors, using the XDG
 * variables, the home directory, the user-dirs.dirs file and the running program. The fixture
 * unsets every variable the lookup reads except HOME, which points at a fresh temporary home.
 * locate folds the three outcomes (unknown name, error, path) into one string, so each case is a
 * single comparison. Variables and the file are reread on every call, so tests change them between
 * calls without rebuilding anything.
 */
#include "shell/user_directories.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/files.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace tovira::shell {
namespace {

using test_support::ScopedEnv;

// Every variable a directory may come from, besides HOME.
const char* const kVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_RUNTIME_DIR", "XDG_BIN_HOME",  "TMPDIR"};

// Every name the lookup accepts; the no-creation test locates each one.
const char* const kAllNames[] = {"config",    "data",     "localData",    "cache",      "home",
                                 "runtime",   "temp",     "font",         "executable", "resource",
                                 "appConfig", "appData",  "appLocalData", "appCache",   "appLog",
                                 "desktop",   "document", "download",     "picture",    "audio",
                                 "video",     "public",   "template"};

// HOME is a fresh temporary directory and every other variable is unset until
// a test says otherwise.
class UserDirectoriesTest : public ::testing::Test {
 protected:
  // Unsetting here, not just in the tests that care, keeps values from the surrounding environment
  // out of every case.
  UserDirectoriesTest() {
    for (const char* variable : kVariables)
      set(variable, std::nullopt);
  }

  // Later settings of the same variable win; all are undone with the test.
  void set(const std::string& variable, const std::optional<std::string>& value) {
    // A deque, because emplace_back there never moves the entries it already holds, so ScopedEnv
    // need not be movable.
    env_.emplace_back(variable, value);
  }

  // `text` with a leading "~" standing for the temporary home.
  std::string at_home(const std::string& text) const {
    // Only a leading "~" is replaced: "~/.config" becomes the home path plus "/.config". Error
    // strings, which start with "!", pass through unchanged.
    return text.starts_with('~') ? home_.path().string() + text.substr(1) : text;
  }

  std::filesystem::path user_dirs_file() const {
    return home_.path() / ".config" / "user-dirs.dirs";
  }

  // The directory, "! " and the error, or "unknown".
  static std::string locate(const std::string& name) {
    // An empty outer result means the name itself is not known; inside it is either an error or a
    // path.
    const auto located = locate_user_directory(name);
    if (!located)
      return "unknown";
    return *located ? located->value() : "! " + located->error();
  }

  // Declared before env_, so it is destroyed after it: the variables are restored before the
  // temporary home is torn down.
  test_support::TemporaryHome home_;
  std::deque<ScopedEnv> env_;
};

TEST_F(UserDirectoriesTest, EachNameFollowsItsVariableOrTheHomeDirectory) {
  struct Case {
    const char* name;
    const char* with_variables;
    const char* without_variables;
  };
  // With the variables set, the XDG ones decide, and the app directories append "app.tovira.kds"
  // to them. Without them, the home-based defaults apply, runtime has no default and fails, and
  // temp falls back to "/tmp".
  const Case cases[] = {
      {"config", "~/srv/config", "~/.config"},
      {"data", "~/srv/data", "~/.local/share"},
      {"localData", "~/srv/data", "~/.local/share"},
      {"cache", "~/srv/cache", "~/.cache"},
      {"home", "~", "~"},
      {"runtime", "/run/user/1000", "! directory \"runtime\" is not set on this system"},
      {"temp", "~/srv/tmp", "/tmp"},
      {"font", "~/srv/data/fonts", "~/.local/share/fonts"},
      {"executable", "~/srv/bin", "~/.local/bin"},
      {"appConfig", "~/srv/config/app.tovira.kds", "~/.config/app.tovira.kds"},
      {"appData", "~/srv/data/app.tovira.kds", "~/.local/share/app.tovira.kds"},
      {"appLocalData", "~/srv/data/app.tovira.kds", "~/.local/share/app.tovira.kds"},
      {"appCache", "~/srv/cache/app.tovira.kds", "~/.cache/app.tovira.kds"},
      {"appLog", "~/srv/data/app.tovira.kds/logs", "~/.local/share/app.tovira.kds/logs"},
      // Without a user-dirs file: only the desktop has a fallback.
      {"desktop", "~/Desktop", "~/Desktop"},
      {"document", "! directory \"document\" is not set on this system",
       "! directory \"document\" is not set on this system"},
      {"download", "! directory \"download\" is not set on this system",
       "! directory \"download\" is not set on this system"},
      {"picture", "! directory \"picture\" is not set on this system",
       "! directory \"picture\" is not set on this system"},
      {"audio", "! directory \"audio\" is not set on this system",
       "! directory \"audio\" is not set on this system"},
      {"video", "! directory \"video\" is not set on this system",
       "! directory \"video\" is not set on this system"},
      {"public", "! directory \"public\" is not set on this system",
       "! directory \"public\" is not set on this system"},
      {"template", "! directory \"template\" is not set on this system",
       "! directory \"template\" is not set on this system"},
  };
  // The same variables, read again on every call: absolute (written untidily),
  // unset, then relative, which the XDG rules ignore.
  for (const auto& [variables, values] :
       {std::pair{"absolute",
                  std::vector<std::string>{at_home("~/srv//config/"), at_home("~/srv/data"),
                                           at_home("~/srv/./cache"), "/run/user/1000/",
                                           at_home("~/srv/bin"), at_home("~/srv/tmp")}},
        std::pair{"unset", std::vector<std::string>{}},
        std::pair{"relative", std::vector<std::string>(std::size(kVariables), "relative/dir")}}) {
    // Each round appends six more settings. Since later ones win, the round's values replace the
    // previous round's without undoing anything.
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      set(kVariables[i], values.empty() ? std::nullopt : std::optional{values[i]});
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(variables) + " variables, " + c.name);
      // Relative values are ignored, so that round must match the unset one, not the absolute one.
      const std::string expected =
          std::string(variables) == "absolute" ? c.with_variables : c.without_variables;
      // The absolute round also shows tidying: "~/srv//config/" and "~/srv/./cache" come back
      // clean, and "/run/user/1000/" loses its trailing slash.
      EXPECT_EQ(locate(c.name), at_home(expected));
    }
  }
}

TEST_F(UserDirectoriesTest, TheUserDirsFileNamesTheUserDirectories) {
  struct Case {
    std::string file;
    const char* name;
    std::string expected;
  };
  const std::string audio_not_set = "! directory \"audio\" is not set on this system";
  // Each case overwrites the same file and locate rereads it, so nothing from an earlier case
  // lingers. The VIDEOS line asked for audio shows that a key fills only its own directory.
  const Case cases[] = {
      // Each key for its directory.
      {"XDG_DESKTOP_DIR=\"$HOME/Work Desk\"\n", "desktop", "~/Work Desk"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "document", "~/Papers"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n", "download", "~/Incoming"},
      {"XDG_PICTURES_DIR=\"$HOME/Photos\"\n", "picture", "~/Photos"},
      {"XDG_MUSIC_DIR=\"$HOME/Songs\"\n", "audio", "~/Songs"},
      {"XDG_VIDEOS_DIR=\"$HOME/Films\"\n", "video", "~/Films"},
      {"XDG_PUBLICSHARE_DIR=\"$HOME/Shared\"\n", "public", "~/Shared"},
      {"XDG_TEMPLATES_DIR=\"$HOME/Forms\"\n", "template", "~/Forms"},
      {"XDG_VIDEOS_DIR=\"$HOME/Films\"\n", "audio", audio_not_set},
      // Values: absolute, the home itself, untidy, escaped.
      {"XDG_MUSIC_DIR=\"/srv/music\"\n", "audio", "/srv/music"},
      {"XDG_MUSIC_DIR=\"$HOME\"\n", "audio", "~"},
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", "audio", "~"},
      {"XDG_MUSIC_DIR=\"$HOME//Music/./Rock/\"\n", "audio", "~/Music/Rock"},
      {"XDG_MUSIC_DIR=\"$HOME/Tom \\\"Live\\\" \\\\ Co\"\n", "audio", "~/Tom \"Live\" \\ Co"},
      // Comments, blank and indented lines, no final newline, a later line winning.
      {"# XDG_MUSIC_DIR=\"$HOME/Commented\"\n\n \tXDG_MUSIC_DIR=\"$HOME/Indented\" \t\n", "audio",
       "~/Indented"},
      {"XDG_MUSIC_DIR=\"$HOME/Last\"", "audio", "~/Last"},
      {"XDG_MUSIC_DIR=\"$HOME/First\"\nXDG_MUSIC_DIR=\"$HOME/Second\"\n", "audio", "~/Second"},
      // Malformed lines are skipped, even after a good one.
      {"XDG_MUSIC_DIR=\"$HOME/Good\"\nXDG_MUSIC_DIR=\"$HOME/Unterminated\n", "audio", "~/Good"},
      {"XDG_MUSIC_DIR=$HOME/Bare\n", "audio", audio_not_set},
      {"XDG_MUSIC_DIR = \"$HOME/Spaced\"\n", "audio", audio_not_set},
      {"XDG_MUSIC_DIR=\"Relative\"\n", "audio", audio_not_set},
      {"XDG_MUSIC_DIR=\"$HOMEMusic\"\n", "audio", audio_not_set},
      {"XDG_MUSIC_DIR=\"$HOME/Music\" trailing\n", "audio", audio_not_set},
      {"xdg_music_dir=\"$HOME/Lower\"\n", "audio", audio_not_set},
      {"MUSIC=\"$HOME/Music\"\n", "audio", audio_not_set},
      {"XDG_DESKTOP_DIR=\"Desk\"\n", "desktop", "~/Desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::write_file(user_dirs_file(), c.file);
    // A value must be quoted, with "=" tight against the key, and must end the line. It must be
    // absolute or start with "$HOME" followed by "/" or the closing quote, and keys are
    // case-sensitive. A refused desktop value still leaves the ~/Desktop fallback.
    EXPECT_EQ(locate(c.name), at_home(c.expected));
  }
}

TEST_F(UserDirectoriesTest, TheUserDirsFileIsTheOneInTheConfigurationHome) {
  test_support::write_file(user_dirs_file(), "XDG_MUSIC_DIR=\"$HOME/Default\"\n");
  const auto elsewhere = home_.path() / "elsewhere";
  test_support::write_file(elsewhere / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Elsewhere\"\n");
  EXPECT_EQ(locate("audio"), at_home("~/Default"));
  set("XDG_CONFIG_HOME", elsewhere.string());
  // Once the variable is set, only the file under it counts; the one in ~/.config is no longer
  // read.
  EXPECT_EQ(locate("audio"), at_home("~/Elsewhere"));
}

TEST_F(UserDirectoriesTest, WithoutAHomeOnlyWhatNeedsNoneIsFound) {
  const auto config = home_.path() / "config";
  test_support::write_file(config / "user-dirs.dirs",
                           "XDG_MUSIC_DIR=\"/srv/music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
  const std::string unknown_home = "! the home directory is not known";
  struct Case {
    std::optional<std::string> home;
    std::optional<std::string> config_home;
    const char* name;
    std::string expected;
  };
  // An unset, empty or relative HOME all count as no home. Names needing no home still resolve:
  // appConfig from XDG_CONFIG_HOME, an absolute audio entry from the file, and temp as "/tmp". A
  // "$HOME" entry or the desktop fallback fails.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "home", unknown_home},
      {"", std::nullopt, "home", unknown_home},
      {"relative/home", std::nullopt, "home", unknown_home},
      {std::nullopt, std::nullopt, "config", unknown_home},
      {std::nullopt, std::nullopt, "appLog", unknown_home},
      {std::nullopt, std::nullopt, "desktop", unknown_home},
      {std::nullopt, std::nullopt, "audio", unknown_home},
      {std::nullopt, config.string(), "appConfig", config.string() + "/app.tovira.kds"},
      {std::nullopt, config.string(), "audio", "/srv/music"},
      {std::nullopt, config.string(), "video", unknown_home},
      {std::nullopt, config.string(), "desktop", unknown_home},
      {std::nullopt, std::nullopt, "temp", "/tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)") + " / " + c.name);
    // These are restored at the end of each iteration, before the next case sets its own.
    const ScopedEnv home("HOME", c.home);
    const ScopedEnv config_home("XDG_CONFIG_HOME", c.config_home);
    // Expected values are compared as given, not passed through at_home, since no home is set.
    EXPECT_EQ(locate(c.name), c.expected);
  }
}

TEST_F(UserDirectoriesTest, ResourceIsTheFolderOfTheRunningProgram) {
  // Reads the Linux /proc/self/exe link to find the running test binary.
  const auto program = std::filesystem::read_symlink("/proc/self/exe");
  const auto resource = locate("resource");
  EXPECT_EQ(resource, program.parent_path().string());
  // Finding the binary inside the returned folder shows it is a real directory on disk, not just
  // matching text.
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::path(resource) / program.filename()));
}

TEST_F(UserDirectoriesTest, NothingIsCreatedOnDisk) {
  const test_support::TempDir root("tovira-xdg");
  // Each variable points at a subdirectory of root that does not exist yet.
  for (const char* variable : kVariables)
    set(variable, (root.path() / variable).string());
  for (const char* name : kAllNames) {
    SCOPED_TRACE(name);
    // Any answer but "unknown" is accepted, errors included; only recognition of the name is
    // checked here.
    EXPECT_NE(locate(name), "unknown");
  }
  // Both roots are still empty after every lookup, so locating never creates a directory, not even
  // one a variable names.
  EXPECT_TRUE(std::filesystem::is_empty(root.path()));
  EXPECT_TRUE(std::filesystem::is_empty(home_.path()));
}

TEST_F(UserDirectoriesTest, OnlyTheExactNamesAreKnown) {
  for (const char* name : {"foo", "", "Config", "local_data", "localdata", "app_config",
                           "documents", "templates", " home", "home/"}) {
    // Matching is exact and case-sensitive, with no trimming, plurals or underscore spellings.
    EXPECT_EQ(locate(name), "unknown") << name;
  }
}

}  // namespace
}  // namespace tovira::shell
