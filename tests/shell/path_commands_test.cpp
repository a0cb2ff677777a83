/*
 * Tests the "path" command group that register_path_commands adds to a CommandRegistry: eight rows
 * that run on the UI thread. Each row reads its arguments from the call's payload, checks them as
 * paths, and answers with JSON text, or with an error naming the argument and the command. The
 * fixture runs a row directly, as the router would, and turns its reply into "= value" or "!
 * error" text. resolve depends on the process's working directory and resolve_directory on HOME
 * and the XDG variables, so those tests change them only for their own scope.
 */
#include "shell/path_commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calls/command_registry.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temp_dir.hpp"
#include "testing/temporary_home.hpp"

namespace tovira::shell {
namespace {

using nlohmann::json;
using test_support::ScopedEnv;

// Changes the process's working directory for the object's lifetime.
class ScopedWorkingDirectory {
 public:
  // Changes the working directory of the whole process, so tests using this class must not run
  // alongside others that depend on it.
  explicit ScopedWorkingDirectory(const std::filesystem::path& path) {
    std::filesystem::current_path(path);
  }
  // Restores the directory recorded before the change, even when a test has removed the one it
  // moved into.
  ~ScopedWorkingDirectory() { std::filesystem::current_path(old_); }
  // Copying is deleted so that exactly one object restores the old directory.
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  // Members are initialised before the constructor body runs, so this records the directory from
  // before the change.
  std::filesystem::path old_ = std::filesystem::current_path();
};

struct Case {
  const char* command;
  // Either parsed JSON arguments or raw bytes; expect_all labels the latter "bytes".
  calls::Payload payload;
  std::string expected;  // "= " and the answer, or "! " and the error
};

class PathCommandsTest : public ::testing::Test {
 protected:
  // A fresh registry per test, holding only the path group.
  PathCommandsTest() { register_path_commands(registry_); }

  // Runs the row as the router would and returns its one reply.
  std::string call(const std::string& command, const calls::Payload& payload) const {
    // Looks a row up by its full name, such as "plugin:path|normalize".
    const auto* row = registry_.find(calls::group_command_name("path", command));
    // Returns text rather than failing here, so a missing row shows up as a mismatch in the
    // expectation that follows.
    if (row == nullptr)
      return "no row";
    std::vector<std::string> replies;
    // The call carries the payload, the window label "main", a callback that collects each reply,
    // the time the call started and the text "d0".
    row->run(calls::Call{payload, "main",
                         [&](Answer answer) {
                           // Successes become "= " followed by the answer's JSON text; failures
                           // become "! " followed by the error text.
                           replies.push_back(answer ? "= " + answer.value().text
                                                    : "! " + answer.error());
                         },
                         std::chrono::steady_clock::now(), "d0"});
    // A row must answer exactly once; no answer or several answers are reported as a count so the
    // comparison fails.
    return replies.size() == 1 ? replies.front() : "replied " + std::to_string(replies.size());
  }

  void expect_all(std::span<const Case> cases) const {
    for (const auto& c : cases) {
      // Labels each failure with the command and its JSON arguments.
      SCOPED_TRACE(
          std::string(c.command) + " " +
          (std::holds_alternative<json>(c.payload) ? std::get<json>(c.payload).dump() : "bytes"));
      EXPECT_EQ(call(c.command, c.payload), c.expected);
    }
  }

  calls::CommandRegistry registry_;
};

// Parses a JSON literal; malformed text makes json::parse throw.
json args(const char* text) {
  return json::parse(text);
}

// The registry lists the eight rows in this order, and every one must run on the UI thread.
TEST_F(PathCommandsTest, TheGroupIsEightUiThreadRows) {
  const std::vector<std::string_view> expected = {
      "plugin:path|basename", "plugin:path|dirname",
      "plugin:path|extname",  "plugin:path|is_absolute",
      "plugin:path|join",     "plugin:path|normalize",
      "plugin:path|resolve",  "plugin:path|resolve_directory"};
  EXPECT_EQ(registry_.names(), expected);
  for (const auto name : expected)
    EXPECT_EQ(registry_.find(name)->runs_on, calls::RunsOn::ui_thread) << name;
}

// Shows how the rows answer: join ["/a","b","../c"] gives "/a/c" after normalising, an empty list
// gives ".", and resolve ["a","/x","y/"] restarts at "/x" and drops the trailing slash, giving
// "/x/y". A null "ext" counts as no extension, and quotes and backslashes in a name are escaped in
// the answer.
TEST_F(PathCommandsTest, TextCommandsBindTheirArgumentsAndAnswerJson) {
  const Case cases[] = {
      {"normalize", args(R"({"path": "a/./b/../c/"})"), "= \"a/c/\""},
      {"join", args(R"({"paths": ["/a", "b", "../c"]})"), "= \"/a/c\""},
      {"join", args(R"({"paths": []})"), "= \".\""},
      {"resolve", args(R"({"paths": ["a", "/x", "y/"]})"), "= \"/x/y\""},
      {"dirname", args(R"({"path": "/a/b/"})"), "= \"/a\""},
      {"basename", args(R"({"path": "/a/b.txt"})"), "= \"b.txt\""},
      {"basename", args(R"({"path": "/a/b.txt", "ext": ".txt"})"), "= \"b\""},
      {"basename", args(R"({"path": "/a/b.txt", "ext": null})"), "= \"b.txt\""},
      // Answers stay valid JSON whatever the names hold.
      {"basename", args(R"({"path": "a/say \"hi\"\\"})"), "= \"say \\\"hi\\\"\\\\\""},
      {"extname", args(R"({"path": "x.tar.gz"})"), "= \".gz\""},
      {"is_absolute", args(R"({"path": "/a"})"), "= true"},
      {"is_absolute", args(R"({"path": "a"})"), "= false"},
  };
  expect_all(cases);
}

// Two kinds of refusal: the group's own checks for empty paths, NUL characters and non-string list
// items, and the argument reader's texts for missing keys, wrong shapes and a raw-bytes payload.
// Both are wrapped as "invalid args `name` for command `command`".
TEST_F(PathCommandsTest, ArgumentsThatAreNoPathsAreRefused) {
  const Case cases[] = {
      {"normalize", args(R"({"path": ""})"),
       "! invalid args `path` for command `normalize`: path must not be empty"},
      {"is_absolute", args(R"({"path": "/a\u0000b"})"),
       "! invalid args `path` for command `is_absolute`: path must not contain a NUL character"},
      {"join", args(R"({"paths": ["a", ""]})"),
       "! invalid args `paths` for command `join`: path must not be empty"},
      {"resolve", args(R"({"paths": ["/a", "b\u0000"]})"),
       "! invalid args `paths` for command `resolve`: path must not contain a NUL character"},
      {"join", args(R"({"paths": ["a", 1]})"),
       "! invalid args `paths` for command `join`: paths must be an array of strings"},
      {"resolve", args(R"({"paths": [null]})"),
       "! invalid args `paths` for command `resolve`: paths must be an array of strings"},
      // The reader's own texts for missing keys and wrong shapes.
      {"join", args(R"({"paths": "a"})"),
       "! invalid args `paths` for command `join`: expected an array, found the string \"a\""},
      {"resolve", args("{}"),
       "! invalid args `paths` for command `resolve`: command resolve missing required key "
       "paths"},
      {"dirname", args(R"({"path": 5})"),
       "! invalid args `path` for command `dirname`: expected a string, found 5"},
      {"extname", args("{}"),
       "! invalid args `path` for command `extname`: command extname missing required key path"},
      {"basename", args(R"({"path": "a", "ext": 3})"),
       "! invalid args `ext` for command `basename`: expected a string, found 3"},
      {"normalize", calls::RawBytes{1, 2},
       "! invalid args `path` for command `normalize`: command normalize expected a value for "
       "key path but the IPC call used a bytes payload"},
  };
  expect_all(cases);
}

TEST_F(PathCommandsTest, ResolveStartsFromTheWorkingDirectory) {
  const test_support::TempDir dir("tovira-cwd");
  const ScopedWorkingDirectory cwd(dir.path());
  // Taken from current_path rather than from dir.path(), so the expected text matches what the
  // process reports as its working directory.
  const std::string here = std::filesystem::current_path().string();
  // From the working directory, "a" then "../b/" then "c" gives here/b/c, with no trailing slash.
  EXPECT_EQ(call("resolve", args(R"({"paths": ["a", "../b/", "c"]})")),
            "= " + json(here + "/b/c").dump());
  // With no parts, resolve answers the working directory itself.
  EXPECT_EQ(call("resolve", args(R"({"paths": []})")), "= " + json(here).dump());
}

TEST_F(PathCommandsTest, ResolveNeedsTheWorkingDirectoryOnlyWithoutAnAbsolutePath) {
  const test_support::TempDir dir("tovira-cwd");
  const ScopedWorkingDirectory cwd(dir.path());
  // Removes the directory while it is still the working directory, so asking the system for the
  // working directory now fails.
  ASSERT_EQ(::rmdir(dir.path().c_str()), 0);
  // An absolute part means the working directory is never asked for, so this call still succeeds.
  EXPECT_EQ(call("resolve", args(R"({"paths": ["/x", "a"]})")), "= \"/x/a\"");
  EXPECT_TRUE(call("resolve", args(R"({"paths": ["a"]})"))
                  .starts_with("! the working directory is not known: "));
}

TEST_F(PathCommandsTest, ResolveDirectoryJoinsTheRelativePathToTheNamedDirectory) {
  const test_support::TemporaryHome home;
  // A deque can construct each ScopedEnv in place and never moves existing elements as it grows.
  std::deque<ScopedEnv> env;
  // Unsets these variables so that each directory falls back to a default under home.path(); the
  // runtime directory then has no value at all.
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
    env.emplace_back(variable, std::nullopt);
  // Builds the expected reply for a path below the temporary home, quoted as a JSON string.
  const auto at_home = [&](const std::string& rest) {
    return "= " + json(home.path().string() + rest).dump();
  };
  // appConfig is ~/.config/app.tovira.kds and appLog is ~/.local/share/app.tovira.kds/logs;
  // "config" with ".." climbs from ~/.config back to home. The directory name is checked before
  // the path, so "foo" with "/etc" reports the unknown name, while "runtime" with "/etc" reports
  // the path even though runtime is not set.
  const Case cases[] = {
      {"resolve_directory", args(R"({"directory": "appConfig"})"),
       at_home("/.config/app.tovira.kds")},
      {"resolve_directory", args(R"({"directory": "appConfig", "path": "a/./settings.json"})"),
       at_home("/.config/app.tovira.kds/a/settings.json")},
      {"resolve_directory", args(R"({"directory": "appLog", "path": "today/"})"),
       at_home("/.local/share/app.tovira.kds/logs/today")},
      {"resolve_directory", args(R"({"directory": "config", "path": ".."})"), at_home("")},
      {"resolve_directory", args(R"({"directory": "home", "path": null})"), at_home("")},
      // What the system lacks is a plain error.
      {"resolve_directory", args(R"({"directory": "runtime", "path": "a"})"),
       "! directory \"runtime\" is not set on this system"},
      {"resolve_directory", args(R"({"directory": "document"})"),
       "! directory \"document\" is not set on this system"},
      // What the caller got wrong is an argument error; the name is checked first.
      {"resolve_directory", args(R"({"directory": "foo", "path": "/etc"})"),
       "! unknown directory \"foo\""},
      {"resolve_directory", args(R"({"directory": "config", "path": "/etc"})"),
       "! invalid args `path` for command `resolve_directory`: path must be relative"},
      {"resolve_directory", args(R"({"directory": "runtime", "path": "/etc"})"),
       "! invalid args `path` for command `resolve_directory`: path must be relative"},
      {"resolve_directory", args(R"({"directory": "config", "path": ""})"),
       "! invalid args `path` for command `resolve_directory`: path must not be empty"},
      {"resolve_directory", args(R"({"directory": "config", "path": 5})"),
       "! invalid args `path` for command `resolve_directory`: expected a string, found 5"},
      {"resolve_directory", args(R"({"path": "a"})"),
       "! invalid args `directory` for command `resolve_directory`: command resolve_directory "
       "missing required key directory"},
  };
  expect_all(cases);
  // Declared after env, so HOME is unset only for this last call and restored before the XDG
  // variables.
  const ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(call("resolve_directory", args(R"({"directory": "home"})")),
            "! the home directory is not known");
}

}  // namespace
}  // namespace tovira::shell
