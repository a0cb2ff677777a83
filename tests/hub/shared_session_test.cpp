#include "hub/shared_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/files.hpp"
#include "testing/temporary_home.hpp"

namespace {

// Every folder synced while the session file was in it, with that file's size
// at that moment. Filled by the fsync below.
struct FolderSync {
  dev_t device;
  ino_t inode;
  off_t session_size;
};
std::mutex folder_syncs_mutex;
std::vector<FolderSync> folder_syncs;

}  // namespace

// Replaces the C library's fsync in this test program: notes the folders the
// code under test syncs, then makes the real system call.
extern "C" int fsync(int fd) {
  struct stat info {};
  struct stat session {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
      ::fstatat(fd, "session.json", &session, AT_SYMLINK_NOFOLLOW) == 0) {
    const std::lock_guard lock(folder_syncs_mutex);
    folder_syncs.push_back({info.st_dev, info.st_ino, session.st_size});
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace tovira::hub {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory as HOME for each test; the previous HOME and
// working directory come back afterwards.
class SharedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_cwd_ = fs::current_path(); }
  void TearDown() override { fs::current_path(saved_cwd_); }

  fs::path file() const { return home_.session_file(); }
  void write(const std::string& text) { test_support::write_file(file(), text); }
  std::string read() const { return read(file()); }
  static std::string read(const fs::path& path) {
    return test_support::read_file(path).value_or("");
  }
  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  test_support::TemporaryHome home_;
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
    write(content);
    EXPECT_EQ(load_shared_session(), expected);
  }
}

TEST_F(SharedSessionTest, MissingFileOrDirectoryInItsPlaceLoadsNothing) {
  EXPECT_FALSE(load_shared_session());
  fs::create_directories(file());
  EXPECT_FALSE(load_shared_session());
}

// A FIFO would block an ordinary open until a writer came; a huge file is not
// a session. Both load as nothing, at once.
TEST_F(SharedSessionTest, OnlyARegularFileOfSessionSizeLoads) {
  fs::create_directories(file().parent_path());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_FALSE(load_shared_session());
  fs::remove(file());

  write(std::string(1024 * 1024 + 1, 'x'));
  EXPECT_FALSE(load_shared_session());
  write(std::string(1024 * 1024, 'x'));
  EXPECT_TRUE(load_shared_session());
}

TEST_F(SharedSessionTest, SaveCreatesAPrivateDirectoryAndFile) {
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
  ::setenv("HOME", (home_.path() / "not" / "yet").c_str(), 1);
  save_shared_session("x");
  EXPECT_EQ(load_shared_session(), "x");
}

TEST_F(SharedSessionTest, SaveWritesTheTextUnchangedAndLeavesNoTemporaryFile) {
  save_shared_session("a much longer first text\n");
  EXPECT_EQ(read(), "a much longer first text\n");
  EXPECT_EQ(load_shared_session(), "a much longer first text");
  save_shared_session(" short\n");
  EXPECT_EQ(read(), " short\n");
  EXPECT_EQ(names_in(file().parent_path()), std::vector<std::string>{"session.json"});
}

// A save cut short by a crash leaves its temporary file; the next save clears
// such files away and nothing else.
TEST_F(SharedSessionTest, SaveRemovesTemporaryFilesOfEarlierSaves) {
  const fs::path folder = file().parent_path();
  fs::create_directories(folder);
  for (const char* name : {".session.json.a1B2c3", ".session.json.ZZZZZZ", "notes.txt",
                           "session.json.bak", ".session.jsonX"}) {
    std::ofstream(folder / name) << "left over";
  }
  save_shared_session("new");
  EXPECT_EQ(read(), "new");
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{".session.jsonX", "notes.txt",
                                                        "session.json", "session.json.bak"}));
}

// The rename that puts the new file in place is kept only once the folder
// itself is synced.
TEST_F(SharedSessionTest, SaveSyncsTheFolderOnceTheNewFileIsInIt) {
  const std::string text = "seventeen bytes!!";
  save_shared_session(text);
  struct stat folder {};
  ASSERT_EQ(::stat(file().parent_path().c_str(), &folder), 0);
  const std::lock_guard lock(folder_syncs_mutex);
  EXPECT_TRUE(std::any_of(folder_syncs.begin(), folder_syncs.end(), [&](const FolderSync& sync) {
    return sync.device == folder.st_dev && sync.inode == folder.st_ino &&
           sync.session_size == static_cast<off_t>(text.size());
  }));
}

// Others may be able to enter the folder (or put one there first): its own
// user's folder is narrowed before the tokens are written.
TEST_F(SharedSessionTest, SaveNarrowsAWiderFolderOfTheUsersOwn) {
  const fs::path folder = file().parent_path();
  for (const mode_t mode : {0777, 0755, 0770, 0701, 0711}) {
    SCOPED_TRACE(::testing::Message() << std::oct << mode);
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    save_shared_session("{\"t\":1}");
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(load_shared_session(), "{\"t\":1}");
    fs::remove_all(folder);
  }
}

// Someone else's folder at the path could be read or swapped by its owner:
// nothing is written there. Handing it to another user takes root.
TEST_F(SharedSessionTest, SaveWritesNothingIntoAnotherUsersFolder) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a folder to another user needs root";
  }
  const fs::path folder = file().parent_path();
  write("old");
  constexpr uid_t kOtherUser = 65534;
  ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  save_shared_session("new");
  EXPECT_EQ(read(), "old");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"session.json"});
  EXPECT_EQ(mode_of(folder), 0777u);
}

// A link in place of the folder would take the tokens wherever it points:
// nothing is written, read or removed through it.
TEST_F(SharedSessionTest, SymbolicLinkInPlaceOfTheFolderIsNotFollowed) {
  const fs::path elsewhere = home_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "session.json") << "{\"theirs\":1}";
  fs::create_directory_symlink(elsewhere, file().parent_path());

  save_shared_session("{\"mine\":1}");
  EXPECT_FALSE(load_shared_session());
  clear_shared_session();

  EXPECT_TRUE(fs::is_symlink(file().parent_path()));
  EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"session.json"});
  EXPECT_EQ(read(elsewhere / "session.json"), "{\"theirs\":1}");
}

TEST_F(SharedSessionTest, SymbolicLinkInPlaceOfTheFileIsNotFollowed) {
  const fs::path target = home_.path() / "target.json";
  std::ofstream(target) << "{\"theirs\":1}";
  fs::create_directories(file().parent_path());
  fs::create_symlink(target, file());
  EXPECT_FALSE(load_shared_session());

  clear_shared_session();
  EXPECT_FALSE(fs::is_symlink(file()));
  EXPECT_FALSE(fs::exists(file()));

  fs::create_symlink(target, file());
  save_shared_session("{\"mine\":1}");
  EXPECT_FALSE(fs::is_symlink(file()));
  EXPECT_EQ(read(), "{\"mine\":1}");

  EXPECT_EQ(read(target), "{\"theirs\":1}");
}

TEST_F(SharedSessionTest, RegularFileInPlaceOfTheDirectoryBlocksSaving) {
  std::ofstream(home_.path() / ".tovira") << "in the way";
  save_shared_session("{\"a\":1}");
  EXPECT_FALSE(load_shared_session());
  EXPECT_TRUE(fs::is_regular_file(home_.path() / ".tovira"));
}

TEST_F(SharedSessionTest, ClearDeletesOnlyTheFile) {
  clear_shared_session();
  save_shared_session("{\"a\":1}");
  clear_shared_session();
  EXPECT_FALSE(load_shared_session());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::is_directory(file().parent_path()));
  clear_shared_session();
}

TEST_F(SharedSessionTest, EmptyHomeWorksAgainstTheCurrentDirectory) {
  fs::current_path(home_.path());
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
}  // namespace tovira::hub
