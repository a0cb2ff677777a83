// A writer killed with SIGKILL loses nothing it was told was written, and
// leaves a sound database behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "sql_store/sql_store.hpp"
#include "support/task_pool.hpp"
#include "temp_config_dir.hpp"

extern char** environ;

namespace tovira::sql_store {
namespace {

using nlohmann::json;
using testing::RawDatabase;
using testing::TempConfigDir;

// Names the environment variable that carries the pipe's write-end descriptor number to the child;
// its presence is what makes the child test run.
constexpr const char* kReportFd = "TOVIRA_TEST_REPORT_FD";
// Passed as a filter so the spawned copy of this binary runs only the child test.
constexpr const char* kChildTest = "SqlStoreDurabilityChild.WritesUntilKilled";

// Runs only inside the child the parent test starts: writes rows for ever and
// reports the id of each row whose execute answered.
TEST(SqlStoreDurabilityChild, WritesUntilKilled) {
  const char* fd_text = std::getenv(kReportFd);
  if (fd_text == nullptr)
    GTEST_SKIP() << "runs only as the child of the durability test";
  // The descriptor is inherited from the parent, because pipe sets no close-on-exec flag.
  const int report = std::atoi(fd_text);

  TaskPool tasks;
  SqlStore store(tasks);
  const std::string db = "sqlite:durable.db";
  ASSERT_TRUE(store.load(json{{"db", db}}).ok());
  ASSERT_TRUE(store
                  .execute(json{{"db", db},
                                {"query", "CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT)"},
                                {"values", json::array()}})
                  .ok());
  // Ids advance by two and each round writes id and id + 1. Rounds where id % 4 == 3 use an
  // explicit transaction, so id 1 is plain, id 3 is a transaction, id 5 is plain, and so on.
  for (long id = 1;; id += 2) {
    // Single statements and explicit two-row transactions, alternately.
    const bool pair = id % 4 == 3;
    const char* query = pair ? "BEGIN; INSERT INTO t VALUES (?, ?); INSERT INTO t VALUES (?, ?); "
                               "COMMIT"
                             : "INSERT INTO t VALUES (?, ?); INSERT INTO t VALUES (?, ?)";
    const json values =
        json::array({id, "row " + std::to_string(id), id + 1, std::string(200, 'x')});
    auto answer = store.execute(json{{"db", db}, {"query", query}, {"values", values}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    // Ids are reported only after execute answered ok, so every id the parent reads belongs to a
    // write the store said was done.
    const std::string line = std::to_string(id) + "\n" + std::to_string(id + 1) + "\n";
    ASSERT_EQ(write(report, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
}

class SqlStoreDurability : public TempConfigDir {};

TEST_F(SqlStoreDurability, EveryAnsweredRowSurvivesSigkill) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Passes the write end's number to the child, prepended to a copy of this process's environment.
  const std::string fd_setting = std::string(kReportFd) + "=" + std::to_string(fds[1]);
  const std::string filter = std::string("--gtest_filter=") + kChildTest;

  std::vector<std::string> environment{fd_setting};
  for (char** entry = environ; *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (auto& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child drops its copy of the read end, and its standard output goes to /dev/null so test
  // logs stay out of the pipe.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // /proc/self/exe runs this same test binary again.
  char self[] = "/proc/self/exe";
  std::string filter_arg = filter;
  char* argv[] = {self, filter_arg.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so a read returns 0 once the child's end is gone.
  close(fds[1]);
  ASSERT_EQ(spawned, 0);

  std::set<long> reported;
  std::string pending;
  char buffer[4096];
  // Appends what was read and consumes only whole lines; a partial line waits in pending for the
  // next read.
  auto take = [&](std::size_t count) {
    pending.append(buffer, count);
    std::size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      reported.insert(std::stol(pending.substr(0, newline)));
      pending.erase(0, newline + 1);
    }
  };
  // The child is killed only after at least 2000 ids were reported, so the kill lands in the
  // middle of steady writing.
  while (reported.size() < 2000) {
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0)
      break;  // the child ended early; the checks below say why
    take(static_cast<std::size_t>(got));
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Rows reported before the kill count too.
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
    take(static_cast<std::size_t>(got));
  }
  close(fds[0]);
  // A signalled status shows the child was killed and did not stop on its own after a failed
  // ASSERT.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
  ASSERT_GE(reported.size(), 2000u);

  // The database is opened only after the child is gone and must pass integrity_check.
  RawDatabase db(config_dir() / "durable.db");
  EXPECT_EQ(db.scalar("PRAGMA integrity_check"), "ok");
  std::set<long> stored;
  for (const auto& id : db.column("SELECT id FROM t"))
    stored.insert(std::stol(id));
  std::size_t missing = 0;
  // Only reported ids that are missing count; rows stored but never reported before the kill are
  // allowed.
  for (long id : reported)
    missing += stored.count(id) == 0 ? 1 : 0;
  EXPECT_EQ(missing, 0u) << "of " << reported.size() << " reported rows";
}

}  // namespace
}  // namespace tovira::sql_store
