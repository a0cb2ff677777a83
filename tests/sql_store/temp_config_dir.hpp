#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temporary_home.hpp"

namespace tovira::sql_store::testing {

// A fresh temporary directory used as $XDG_CONFIG_HOME for one test, so the
// configuration directory is <tmp>/app.tovira.kds. Removed afterwards.
class TempConfigDir : public ::testing::Test {
 protected:
  const std::filesystem::path& root() const { return home_.root(); }
  std::filesystem::path config_dir() const { return home_.config_dir(); }

 private:
  test_support::TemporaryConfigHome home_;
};

// A plain SQLite connection of the test's own, to look at files the store wrote.
class RawDatabase {
 public:
  explicit RawDatabase(const std::filesystem::path& file, int flags = SQLITE_OPEN_READWRITE) {
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
    }
  }
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;
  ~RawDatabase() { sqlite3_close_v2(db_); }

  sqlite3* get() const { return db_; }

  // Runs SQL that must succeed.
  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message ? message : "?");
    }
    sqlite3_free(message);
  }

  // The first column of every row, as text ("NULL" for NULL).
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(statement, 0);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(statement);
    return values;
  }

  std::string scalar(const std::string& sql) {
    auto values = column(sql);
    return values.empty() ? std::string{"<no row>"} : values.front();
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace tovira::sql_store::testing
