// Times a select of 100,000 six-column rows through the store (rows written
// as JSON answer text), the floor (stepping the same rows and reading each
// value, no conversion) and Debian's sqlite3 shell with -json on the same
// file. Prints the medians and the two ratios; it never fails on a time.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sql_store/sql_store.hpp"
#include "support/task_pool.hpp"

// Passed to posix_spawnp so the child shell gets this process's environment, including the
// XDG_CONFIG_HOME set in main.
extern char** environ;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
// Nine timed runs, so each median is the fifth smallest value.
constexpr int kRuns = 9;
constexpr const char* kQuery = "SELECT id, name, price, qty, note, data FROM rows";

// Wall time and CPU time (this process and its waited-for children): the
// machine is shared, so CPU time is the steadier of the two.
struct Times {
  // Both fields are medians in milliseconds, taken separately, so they may come from different
  // runs.
  double wall_ms;
  double cpu_ms;
};

// Child times count only children that have been waited for, which run_shell does before
// returning; a timeval of 1 s and 500000 us reads as 1500 ms.
double cpu_now_ms() {
  rusage self{};
  rusage children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The first run is untimed and only warms caches; the following kRuns runs each record a wall time
// and a CPU time.
Times measure(const std::function<void()>& run) {
  run();  // warm the page cache and the statement cache
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    const double cpu_start = cpu_now_ms();
    run();
    cpu.push_back(cpu_now_ms() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Times{median(wall), median(cpu)};
}

// Steps the rows and reads every value as its storage class; the checksum
// keeps the reads from being optimised away.
std::size_t step_rows(sqlite3* db) {
  // The statement is prepared and finalised on every call, so each timed run includes its own
  // prepare.
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, kQuery, -1, &statement, nullptr);
  std::size_t checksum = 0;
  // Rows whose note is NULL, every third row, fall to the default branch and add nothing.
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < 6; ++column) {
      switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
          checksum += static_cast<std::size_t>(sqlite3_column_int64(statement, column));
          break;
        case SQLITE_FLOAT:
          checksum += static_cast<std::size_t>(sqlite3_column_double(statement, column));
          break;
        case SQLITE_TEXT:
          checksum += sqlite3_column_text(statement, column)[0];
          checksum += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
          break;
        case SQLITE_BLOB:
          checksum += static_cast<const unsigned char*>(sqlite3_column_blob(statement, column))[0];
          checksum += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
          break;
        default:
          break;
      }
    }
  }
  sqlite3_finalize(statement);
  return checksum;
}

// The strings are copied into locals because argv needs mutable char pointers; stdout goes to
// /dev/null, so the shell still builds its JSON but nothing is printed.
bool run_shell(const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "sqlite3";
  std::string json_flag = "-json";
  std::string path = file;
  std::string query = kQuery;
  char* argv[] = {program.data(), json_flag.data(), path.data(), query.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "sqlite3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // A shell that cannot be found or started reports false instead of ending the benchmark.
  if (spawned != 0)
    return false;
  int status = 0;
  waitpid(child, &status, 0);
  // Only a normal exit with status 0 counts as success; a crash or a non-zero exit both give
  // false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  // mkdtemp replaces the trailing X characters in place, which is why pattern is a mutable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "tovira-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    return 1;
  const std::filesystem::path root = pattern;
  // Set before the store is created, so the store's files go under the new temporary directory.
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  const std::filesystem::path file = root / "app.tovira.kds" / "bench.db";
  const std::string db = "sqlite:bench.db";

  int status = 0;
  {
    // Scoped so the store and the task pool are destroyed before the directory is removed.
    tovira::TaskPool tasks;
    tovira::sql_store::SqlStore store(tasks);
    // The recursive query counts n from 1 up to the one bound value, kRows; for n = 3 the row has
    // qty 3, price 1.12 and a NULL note.
    auto loaded = store.load(json{{"db", db}});
    auto filled = store.execute(json{
        {"db", db},
        {"query",
         "CREATE TABLE rows(id INTEGER, name TEXT, price REAL, qty INTEGER, note TEXT, data BLOB);"
         "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
         "INSERT INTO rows SELECT n, 'item number ' || n, n * 0.37 + 0.01, n % 17, "
         "CASE WHEN n % 3 = 0 THEN NULL ELSE 'note for row ' || n END, randomblob(16) FROM c"},
        {"values", json::array({kRows})}});
    // Reports the load error first when both steps failed.
    if (!loaded || !filled) {
      std::fprintf(stderr, "set-up failed: %s\n",
                   (loaded ? filled.error() : loaded.error()).c_str());
      return 1;
    }

    std::size_t answer_bytes = 0;
    const Times store_time = measure([&] {
      auto rows = store.select(json{{"db", db}, {"query", kQuery}, {"values", json::array()}});
      // Keeps the size of the last run's answer text only; a failed select leaves 0.
      answer_bytes = rows ? rows.value().text.size() : 0;
    });

    sqlite3* raw = nullptr;
    // The store's connections are opened the same way: without SQLite's mutex.
    sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    std::size_t checksum = 0;
    // The checksum adds up over all runs and is printed mod 10, only so the reads are used.
    const Times floor_time = measure([&] { checksum += step_rows(raw); });
    sqlite3_close(raw);

    bool shell_ok = true;
    // Any failed run, the warm-up included, leaves shell_ok false for good.
    const Times shell_time = measure([&] { shell_ok = run_shell(file.string()) && shell_ok; });

    std::printf("rows: %d, six columns; store answer %.1f MB (checksum %zu)\n", kRows,
                answer_bytes / 1e6, checksum % 10);
    std::printf("                              wall ms   cpu ms  (medians of %d runs)\n", kRuns);
    std::printf("store select into JSON text %8.1f %8.1f\n", store_time.wall_ms, store_time.cpu_ms);
    std::printf("step without conversion     %8.1f %8.1f\n", floor_time.wall_ms, floor_time.cpu_ms);
    if (!shell_ok) {
      std::printf("sqlite3 -json               (the sqlite3 shell did not run)\n");
      // The other timings are still printed; only the exit status shows the missing shell.
      status = 1;
    } else {
      std::printf("sqlite3 -json               %8.1f %8.1f\n", shell_time.wall_ms,
                  shell_time.cpu_ms);
    }
    // For example, 150 ms for the store against 100 ms for the floor prints 1.50x, inside the
    // goal.
    std::printf("store / floor               %7.2fx %7.2fx  (goal: at most 1.6x)\n",
                store_time.wall_ms / floor_time.wall_ms, store_time.cpu_ms / floor_time.cpu_ms);
    if (shell_ok) {
      std::printf("sqlite3 shell / store       %7.2fx %7.2fx  (goal: at least 2x)\n",
                  shell_time.wall_ms / store_time.wall_ms, shell_time.cpu_ms / store_time.cpu_ms);
    }
  }
  // The error_code overload keeps a failed cleanup from throwing at exit.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
