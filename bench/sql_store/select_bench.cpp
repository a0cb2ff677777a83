// Times a select of 100,000 six-column rows through the store (rows written
// as JSON answer text), the floor (stepping the same rows and reading each
// value, no conversion) and Debian's sqlite3 shell with -json on the same
// file. Prints the medians and the two ratios; it never fails on a time.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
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

extern char** environ;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kRuns = 9;
constexpr const char* kQuery = "SELECT id, name, price, qty, note, data FROM rows";

double median_ms(const std::function<void()>& run) {
  run();  // warm the page cache and the statement cache
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Steps the rows and reads every value as its storage class; the checksum
// keeps the reads from being optimised away.
std::size_t step_rows(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, kQuery, -1, &statement, nullptr);
  std::size_t checksum = 0;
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
  if (spawned != 0)
    return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tovira-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    return 1;
  const std::filesystem::path root = pattern;
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  const std::filesystem::path file = root / "app.tovira.kds" / "bench.db";
  const std::string db = "sqlite:bench.db";

  int status = 0;
  {
    tovira::TaskPool tasks;
    tovira::sql_store::SqlStore store(tasks);
    auto loaded = store.load(json{{"db", db}});
    auto filled = store.execute(json{
        {"db", db},
        {"query",
         "CREATE TABLE rows(id INTEGER, name TEXT, price REAL, qty INTEGER, note TEXT, data BLOB);"
         "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
         "INSERT INTO rows SELECT n, 'item number ' || n, n * 0.37 + 0.01, n % 17, "
         "CASE WHEN n % 3 = 0 THEN NULL ELSE 'note for row ' || n END, randomblob(16) FROM c"},
        {"values", json::array({kRows})}});
    if (!loaded || !filled) {
      std::fprintf(stderr, "set-up failed: %s\n",
                   (loaded ? filled.error() : loaded.error()).c_str());
      return 1;
    }

    std::size_t answer_bytes = 0;
    const double store_ms = median_ms([&] {
      auto rows = store.select(json{{"db", db}, {"query", kQuery}, {"values", json::array()}});
      answer_bytes = rows ? rows.value().text.size() : 0;
    });

    sqlite3* raw = nullptr;
    sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::size_t checksum = 0;
    const double floor_ms = median_ms([&] { checksum += step_rows(raw); });
    sqlite3_close(raw);

    bool shell_ok = true;
    const double shell_ms = median_ms([&] { shell_ok = run_shell(file.string()) && shell_ok; });

    std::printf("rows: %d, six columns; store answer %.1f MB (checksum %zu)\n", kRows,
                answer_bytes / 1e6, checksum % 10);
    std::printf("store select into JSON text  %8.1f ms (median of %d)\n", store_ms, kRuns);
    std::printf("step without conversion      %8.1f ms\n", floor_ms);
    if (shell_ok) {
      std::printf("sqlite3 -json                %8.1f ms\n", shell_ms);
    } else {
      std::printf("sqlite3 -json                (the sqlite3 shell did not run)\n");
      status = 1;
    }
    std::printf("store / floor                %8.2fx  (goal: at most 1.6x)\n", store_ms / floor_ms);
    if (shell_ok) {
      std::printf("sqlite3 shell / store        %8.2fx  (goal: at least 2x)\n",
                  shell_ms / store_ms);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
