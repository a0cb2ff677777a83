#include "shell/icon_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/files.hpp"
#include "testing/temp_dir.hpp"

namespace tovira::shell {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// A folder in `root` of this user's that only this user may write to.
fs::path own_folder(const fs::path& root, const std::string& name) {
  const auto folder = root / name;
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all);
  return folder;
}

class IconFolderTest : public ::testing::Test {
 protected:
  fs::path own_folder(const std::string& name) { return shell::own_folder(dir_.path(), name); }

  test_support::TempDir dir_{"tovira-icon-folder"};
};

struct Refusal {
  std::string what;
  // Makes the place and gives the path to hand over.
  std::function<std::string(const fs::path& root)> make;
  std::string why;
};

TEST_F(IconFolderTest, RefusesWhatOthersCouldPlantFilesIn) {
  const std::vector<Refusal> refusals = {
      {"a relative path", [](const fs::path&) { return std::string("icons"); },
       "not an absolute path"},
      {"an empty path", [](const fs::path&) { return std::string(); }, "not an absolute path"},
      {"a missing folder", [](const fs::path& root) { return (root / "gone").string(); },
       "no such folder"},
      {"a file",
       [](const fs::path& root) {
         test_support::write_file(root / "file", "x");
         return (root / "file").string();
       },
       "not a folder"},
      {"a symbolic link to a good folder",
       [](const fs::path& root) {
         fs::create_directory_symlink(shell::own_folder(root, "target"), root / "link");
         return (root / "link").string();
       },
       "a symbolic link, not a folder"},
      {"a group-writable folder",
       [](const fs::path& root) {
         const auto folder = shell::own_folder(root, "group");
         fs::permissions(folder, fs::perms::group_write, fs::perm_options::add);
         return folder.string();
       },
       "writable by its group"},
      {"an other-writable folder",
       [](const fs::path& root) {
         const auto folder = shell::own_folder(root, "others");
         fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
         return folder.string();
       },
       "writable by other users"},
      {"a world-writable sticky folder",
       [](const fs::path& root) {
         const auto folder = shell::own_folder(root, "sticky");
         fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
         return folder.string();
       },
       "writable by other users"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    const std::string path = refusal.make(dir_.path());
    const auto opened = IconFolder::open(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "cannot use " + path + " for tray icons: " + refusal.why);
  }
}

TEST_F(IconFolderTest, RefusesAFolderOfAnotherUser) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder away";
  const auto folder = own_folder("nobody");
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  const auto opened = IconFolder::open(folder.string());
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(),
            "cannot use " + folder.string() + " for tray icons: owned by another user");
}

TEST_F(IconFolderTest, AcceptsAFolderOnlyItsOwnerWrites) {
  const auto folder = own_folder("own");
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  auto opened = IconFolder::open(folder.string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened.value().path(), folder.string());
  EXPECT_EQ(opened.value().path_of("a.png"), (folder / "a.png").string());
}

TEST_F(IconFolderTest, MakesTheProgramsOwnFolderForItsOwnerOnly) {
  const auto folder = dir_.path() / "runtime" / "app" / "tray";
  auto made = IconFolder::make(folder.string());
  ASSERT_TRUE(made.ok()) << made.error();
  for (const auto& level : {folder.parent_path(), folder}) {
    EXPECT_EQ(fs::status(level).permissions() & fs::perms::all, fs::perms::owner_all) << level;
  }
  // What is there already is checked, not mended.
  fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
  const auto again = IconFolder::make(folder.string());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(),
            "cannot use " + folder.string() + " for tray icons: writable by other users");
}

TEST_F(IconFolderTest, WritesNewFilesAndNeverThroughALink) {
  const auto folder = own_folder("icons");
  auto opened = IconFolder::open(folder.string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  auto& icons = opened.value();

  const auto first = icons.write_new("kitchen", ".png", bytes("one"));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), "kitchen-1.png");
  EXPECT_EQ(test_support::read_file(folder / "kitchen-1.png"), "one");

  // A link planted where the next picture goes, and a stale file after it:
  // both names are passed over, and what the link points to is untouched.
  const auto victim = dir_.path() / "victim";
  test_support::write_file(victim, "keep");
  fs::create_symlink(victim, folder / "kitchen-2.png");
  fs::create_symlink(dir_.path() / "nowhere", folder / "kitchen-3.png");
  test_support::write_file(folder / "kitchen-4.png", "stale");
  const auto second = icons.write_new("kitchen", ".png", bytes("two"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value(), "kitchen-5.png");
  EXPECT_EQ(test_support::read_file(folder / "kitchen-5.png"), "two");
  EXPECT_EQ(test_support::read_file(victim), "keep");
  EXPECT_FALSE(fs::exists(dir_.path() / "nowhere"));
  EXPECT_EQ(test_support::read_file(folder / "kitchen-4.png"), "stale");

  // Removing a name that is a link removes the link only.
  icons.remove("kitchen-2.png");
  EXPECT_FALSE(fs::is_symlink(folder / "kitchen-2.png"));
  EXPECT_EQ(test_support::read_file(victim), "keep");
  icons.remove("kitchen-1.png");
  EXPECT_FALSE(fs::exists(folder / "kitchen-1.png"));
}

TEST_F(IconFolderTest, WritesIntoTheFolderThatWasCheckedEvenIfItsPathChanges) {
  const auto folder = own_folder("icons");
  auto opened = IconFolder::open(folder.string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  // Swapped for a link to somewhere else after the check.
  const auto moved = dir_.path() / "moved";
  fs::rename(folder, moved);
  const auto elsewhere = own_folder("elsewhere");
  fs::create_directory_symlink(elsewhere, folder);

  const auto written = opened.value().write_new("kitchen", ".png", bytes("one"));
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(test_support::read_file(moved / written.value()), "one");
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace tovira::shell
