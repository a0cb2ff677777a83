/*
 * Tests ExternalOpener, which starts kOpenerProgram found through PATH with the given text.
 * FakeOpener puts a script of that name alone on PATH that records its argument count, first
 * argument and open descriptors under its pid. The tests check that the text arrives unchanged as
 * the only argument, that finished children are collected, that only standard descriptors are
 * inherited, that failures report the system's error text, and that text with a NUL is refused
 * before any run.
 */
#include "commands/external_opener.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commands/fake_opener.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temp_dir.hpp"

namespace tovira::commands {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;
using testing::FakeOpener;

// True once `pid` is gone entirely: ended and collected, not a zombie.
bool gone(pid_t pid) {
  // Polls for up to 3000 × 10 ms = 30 s.
  for (int i = 0; i < 3000; ++i) {
    // Signal 0 only probes for the process; ESRCH appears once it has been reaped, since a zombie
    // still exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ExternalOpener, PassesTheTextUnchangedAsTheOnlyArgument) {
  // Empty text, shell metacharacters, option-like words, non-ASCII and a newline must all arrive
  // unchanged; any shell interpretation or option parsing would change some of them.
  const std::string texts[] = {
      "https://workstation.tovira.app/login?next=%2Fkds&x=1",
      "",
      "two words and 'single' \"double\" quotes",
      "$HOME `id` $(id) ; rm -rf / | cat &",
      "--help",
      "-",
      "mailto:kitchen@example.com",
      "Ümlaut ✓ 日本",
      "line\nbreak",
  };
  FakeOpener fake;
  ExternalOpener opener;
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto started = opener.open(text);
    ASSERT_TRUE(started.ok()) << started.error();
    // The record is the argument count, a newline and the first argument, so "1\n" proves there
    // was exactly one.
    EXPECT_EQ(fake.recorded(started.value()), "1\n" + text);
  }
}

TEST(ExternalOpener, FinishedOpenersAreCollected) {
  FakeOpener fake;
  ExternalOpener opener;
  std::vector<pid_t> pids;
  for (int i = 0; i < 5; ++i) {
    const auto started = opener.open("https://example.com/" + std::to_string(i));
    ASSERT_TRUE(started.ok()) << started.error();
    pids.push_back(started.value());
  }
  for (const pid_t pid : pids)
    EXPECT_TRUE(gone(pid)) << "pid " << pid << " left behind";
  // All five children must have been collected by the opener itself, leaving none to reap.
  EXPECT_EQ(opener.unreaped_children(), 0u);
}

TEST(ExternalOpener, TheOpenerInheritsOnlyStandardInputAndOutputs) {
  // A descriptor without close-on-exec, like a listening socket a library
  // opened: an opener that outlives the program must not keep it.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  constexpr int kLeakable = 200;
  // dup2 gives the copy no close-on-exec flag, so only the opener's own closing can keep it out of
  // the child.
  ASSERT_EQ(::dup2(ends[0], kLeakable), kLeakable);
  FakeOpener fake;
  ExternalOpener opener;
  const auto started = opener.open("https://example.com");
  ASSERT_TRUE(started.ok()) << started.error();
  // The child's record is read first; closing the test's copies afterwards does not change what
  // the child had open.
  const auto descriptors = fake.open_descriptors(started.value());
  ::close(kLeakable);
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_TRUE(descriptors);
  // The spaces around 200 keep, say, 2001 from matching; finding " 2 " shows the standard
  // descriptors were still present.
  EXPECT_EQ(descriptors->find(" 200 "), std::string::npos) << *descriptors;
  EXPECT_NE(descriptors->find(" 2 "), std::string::npos) << *descriptors;
}

TEST(ExternalOpener, FailsWithTheSystemsReasonWhenTheOpenerCannotStart) {
  TempDir empty;
  {
    // With PATH naming an empty directory, no opener can be found.
    ScopedEnv path("PATH", empty.path().string());
    ExternalOpener opener;
    EXPECT_EQ(opener.open("https://example.com").error(), "No such file or directory");
  }
  {
    // The file exists but has only read permission, so starting it fails with EACCES instead of
    // ENOENT.
    const auto not_executable = empty.path() / std::string(kOpenerProgram);
    std::ofstream(not_executable) << "#!/bin/sh\n";
    std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read);
    ScopedEnv path("PATH", empty.path().string());
    ExternalOpener opener;
    EXPECT_EQ(opener.open("https://example.com").error(), "Permission denied");
  }
}

TEST(ExternalOpener, TextWithANulByteIsNotCutShort) {
  FakeOpener fake;
  ExternalOpener opener;
  // The explicit length keeps the NUL inside the string; such text is refused with EINVAL.
  EXPECT_EQ(opener.open(std::string("https://a.example/\0https://b.example/", 36)).error(),
            "Invalid argument");
  // No record at all shows the refusal came before any process started.
  EXPECT_EQ(fake.runs(), 0u);
}

}  // namespace
}  // namespace tovira::commands
