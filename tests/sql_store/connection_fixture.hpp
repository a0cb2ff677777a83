#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "sql_store/connection.hpp"
#include "sql_store/parameter_binding.hpp"
#include "sql_store/query_runner.hpp"
#include "temp_config_dir.hpp"

namespace tovira::sql_store::testing {

// One connection to a fresh WAL database file, with execute and select that
// answer as the commands do (JSON text or the error text).
class ConnectionFixture : public TempConfigDir {
 protected:
  void SetUp() override {
    TempConfigDir::SetUp();
    auto options = parse_connection_string("sqlite:" + file().string());
    ASSERT_TRUE(options.ok());
    auto opened = Connection::open(options.value(), Creation::CreateInWal);
    ASSERT_TRUE(opened.ok()) << opened.error();
    connection_ = std::move(opened).value();
  }

  std::filesystem::path file() const { return root() / "test.db"; }

  // "[rows,id]" or the error text.
  std::string execute(const std::string& query, const char* values = "[]") {
    auto outcome = run_execute(*connection_, query, bound_values(nlohmann::json::parse(values)));
    if (!outcome)
      return outcome.error();
    return "[" + std::to_string(outcome.value().rows_affected) + "," +
           std::to_string(outcome.value().last_insert_id) + "]";
  }

  // The rows as JSON text, or the error text.
  std::string select(const std::string& query, const char* values = "[]") {
    std::string out;
    auto status = run_select(*connection_, query, bound_values(nlohmann::json::parse(values)), out);
    return status ? out : status.error();
  }

  std::unique_ptr<Connection> connection_;
};

}  // namespace tovira::sql_store::testing
