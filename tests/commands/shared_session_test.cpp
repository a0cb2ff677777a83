/*
 * Tests the shared session file's path, load, save and clear with HOME pointed at a fresh
 * temporary directory per test. The fixture restores HOME and the working directory afterwards.
 * The cases pin the expected behaviour: the path follows HOME on every call, and no HOME means no
 * effect. Load trims white space and rejects empty or unreadable content, FIFOs and files over 1
 * MiB. Save creates modes 0700 and 0600 itself and replaces the file whole, and clear removes only
 * the file.
 */
#include "commands/shared_session.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tovira::commands {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory as HOME for each test; the previous HOME and
// working directory come back afterwards.
class SharedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) {
      saved_home_ = home;
    }
    std::string pattern = (fs::temp_directory_path() / "tovira-session-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    ::setenv("HOME", home_.c_str(), 1);
    // Saved because one test changes the current directory into home_.
    saved_cwd_ = fs::current_path();
  }
  void TearDown() override {
    // Restoring the directory first means the process is no longer inside home_ when home_ is
    // removed.
    fs::current_path(saved_cwd_);
    if (saved_home_) {
      ::setenv("HOME", saved_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // Built from home_, not from HOME, so it stays the same when a test points HOME elsewhere.
  fs::path file() const { return home_ / ".tovira" / "session.json"; }
  void write(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path home_;
  std::optional<std::string> saved_home_;
  fs::path saved_cwd_;
};

TEST_F(SharedSessionTest, PathIsFormedFromHomeOnEveryCall) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/ana", "/home/ana/.tovira/session.json"},
      {"/home/ana/", "/home/ana/.tovira/session.json"},
      {"", ".tovira/session.json"},
      {"/tmp/caf\xE9", "/tmp/caf\xE9/.tovira/session.json"},
  };
  for (const auto& [home, expected] : cases) {
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(get_shared_session_file(), fs::path(expected)) << home;
  }
}

TEST_F(SharedSessionTest, WithoutHomeNothingHappens) {
  ::unsetenv("HOME");
  // All four calls must simply return without HOME; the loads give nothing.
  EXPECT_FALSE(get_shared_session_file());
  save_shared_session("{\"a\":1}");
  EXPECT_FALSE(load_shared_session());
  clear_shared_session();
}

TEST_F(SharedSessionTest, LoadTrimsUnicodeWhiteSpaceAndRejectsBadFiles) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"{\"a\":1}\n", "{\"a\":1}"},
      {"\r\n\t {\"a\":1} \r\n", "{\"a\":1}"},
      {"\xC2\xA0\xE3\x80\x80x y\xE2\x80\xA8", "x y"},  // no-break, ideographic, line separator
      {"\xC2\x85token\x0B\x0C", "token"},              // next-line, vertical tab, form feed
      {"", std::nullopt},
      {"  \n\n \t ", std::nullopt},
      {"\xC2\xA0", std::nullopt},
      {"{\"a\":\"\xFF\"}", std::nullopt},
      {"\xC3", std::nullopt},
      {"\xE2\x80\x8Bzero-width space is not white space",
       "\xE2\x80\x8Bzero-width space is not white space"},
  };
  for (const auto& [content, expected] : cases) {
    SCOPED_TRACE(::testing::PrintToString(content));
    // Each case overwrites the previous file, so cases do not depend on each other.
    write(content);
    EXPECT_EQ(load_shared_session(), expected);
  }
}

TEST_F(SharedSessionTest, MissingFileOrDirectoryInItsPlaceLoadsNothing) {
  EXPECT_FALSE(load_shared_session());
  // A directory at the file's path loads nothing, just as a missing file does.
  fs::create_directories(file());
  EXPECT_FALSE(load_shared_session());
}

// A FIFO would block an ordinary open until a writer came; a huge file is not
// a session. Both load as nothing, at once.
TEST_F(SharedSessionTest, OnlyARegularFileOfSessionSizeLoads) {
  fs::create_directories(file().parent_path());
  // If load opened this FIFO in the ordinary way it would hang, so the test also shows that load
  // returns at once.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_FALSE(load_shared_session());
  fs::remove(file());

  // The limit is inclusive: 1048577 bytes is refused, and exactly 1048576 bytes loads.
  write(std::string(1024 * 1024 + 1, 'x'));
  EXPECT_FALSE(load_shared_session());
  write(std::string(1024 * 1024, 'x'));
  EXPECT_TRUE(load_shared_session());
}

TEST_F(SharedSessionTest, SaveCreatesAPrivateDirectoryAndFile) {
  // With umask 0 nothing is masked, so the modes 0700 and 0600 checked below must be the ones save
  // asks for itself.
  const mode_t previous = ::umask(0);
  save_shared_session("{\"t\":1}");
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(file().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read(), "{\"t\":1}");
}

TEST_F(SharedSessionTest, SaveCreatesMissingAncestorsOfTheDirectory) {
  ::setenv("HOME", (home_ / "not" / "yet").c_str(), 1);
  save_shared_session("x");
  EXPECT_EQ(load_shared_session(), "x");
}

TEST_F(SharedSessionTest, SaveWritesTheTextUnchangedAndLeavesNoTemporaryFile) {
  save_shared_session("a much longer first text\n");
  EXPECT_EQ(read(), "a much longer first text\n");
  EXPECT_EQ(load_shared_session(), "a much longer first text");
  // Reading the raw file after a shorter save shows no leftover tail of the longer text. The
  // listing below shows that no temporary name stays beside session.json.
  save_shared_session(" short\n");
  EXPECT_EQ(read(), " short\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"session.json"});
}

TEST_F(SharedSessionTest, RegularFileInPlaceOfTheDirectoryBlocksSaving) {
  // With a regular file where the directory should be, save fails quietly and leaves that file as
  // it was.
  std::ofstream(home_ / ".tovira") << "in the way";
  save_shared_session("{\"a\":1}");
  EXPECT_FALSE(load_shared_session());
  EXPECT_TRUE(fs::is_regular_file(home_ / ".tovira"));
}

TEST_F(SharedSessionTest, ClearDeletesOnlyTheFile) {
  // Clearing when no file exists, and clearing twice, must both be harmless.
  clear_shared_session();
  save_shared_session("{\"a\":1}");
  clear_shared_session();
  EXPECT_FALSE(load_shared_session());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::is_directory(file().parent_path()));
  clear_shared_session();
}

TEST_F(SharedSessionTest, EmptyHomeWorksAgainstTheCurrentDirectory) {
  // The empty HOME resolves .tovira/session.json against home_, so file() still names the same
  // file.
  fs::current_path(home_);
  ::setenv("HOME", "", 1);
  save_shared_session("relative");
  EXPECT_EQ(load_shared_session(), "relative");
  EXPECT_EQ(read(), "relative");
}

TEST_F(SharedSessionTest, ConcurrentLoadsSeeOnlyWholeTexts) {
  const std::string long_text(200'000, 'L');
  const std::string short_text = "S";
  save_shared_session(short_text);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  // Any missing result, or one that is neither whole text, counts as torn while the writer
  // alternates between 200000 'L' characters and "S".
  std::thread reader([&] {
    while (!done.load()) {
      const auto loaded = load_shared_session();
      if (!loaded || (*loaded != long_text && *loaded != short_text)) {
        ++torn;
      }
    }
  });
  for (int i = 0; i < 50; ++i) {
    save_shared_session(i % 2 == 0 ? long_text : short_text);
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace tovira::commands
