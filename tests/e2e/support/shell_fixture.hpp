#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/shell_process.hpp"
#include "e2e/support/test_site.hpp"

namespace tovira::e2e {

using Json = nlohmann::ordered_json;

inline constexpr const char* kMainTitle = "Tovira KDS \u2014 Kitchen Display System";

// One bridge call from a page: the command and its arguments as JS source
// (JSON text, or an expression such as `new Uint8Array([1, 2])`).
struct BridgeCall {
  std::string command;
  std::string args_js;
};

// The expected outcome of one call: the resolved value, the exact rejection
// text, or a rejection text that starts with the given text.
struct Expected {
  enum class Kind { kValue, kError, kErrorPrefix };
  Kind kind;
  Json value;

  static Expected resolves(Json value) { return {Kind::kValue, std::move(value)}; }
  static Expected rejects(std::string text) { return {Kind::kError, std::move(text)}; }
  static Expected rejects_starting(std::string text) {
    return {Kind::kErrorPrefix, std::move(text)};
  }
};

struct CallCase {
  BridgeCall call;
  Expected expected;
};

// Checks one outcome as the driver page reports it.
void expect_outcome(const Json& outcome, const Expected& expected);

// The real program with a temp home, its main window on a test site on the
// development origin (127.0.0.1:3000, every path the driver page).
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Ends the program and checks its standard error (see ShellProcess) while
  // what it uses, such as a test's own session bus, is still there.
  void TearDown() override;

  // Starts the program and, when the application origin is served, waits for
  // the main window's page; tests that prepare the home or ports first call
  // it themselves (see autostart_).
  void start_shell();
  // Opens the test site on the application origin (127.0.0.1:3000).
  void serve_app();

  // Runs a script in the page at `path` of `site` (default: main window, app site).
  Json run(const std::string& script, const std::string& path = "/kds");
  Json run_on(TestSite& site, const std::string& path, const std::string& script);
  // Runs the calls one after another in one script; one outcome each.
  std::vector<Json> calls(const std::vector<BridgeCall>& calls, const std::string& path = "/kds");
  std::vector<Json> calls_on(TestSite& site, const std::string& path,
                             const std::vector<BridgeCall>& calls);
  Json call(const std::string& command, const std::string& args_js = "{}",
            const std::string& path = "/kds");
  void expect_cases(const std::vector<CallCase>& cases, const std::string& path = "/kds");

  bool autostart_ = true;
  // Whether the application origin answers from the start (SetUp opens
  // app_site_); tests of an unreachable origin open it later themselves.
  bool serve_app_ = true;
  // The session bus the program may use; empty: none.
  std::string session_bus_;
  TempHome home_;
  // PATH as the program gets it: the fake opener first, then the system's.
  std::string path_env_;
  std::unique_ptr<TestSite> app_site_;
  std::unique_ptr<ShellProcess> shell_;
};

// Waits until `done` holds, checking every 100 ms.
template <class Done>
bool eventually(std::chrono::seconds timeout, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// JS source of a JSON value, for building arguments from C++ values.
std::string js(const Json& value);

}  // namespace tovira::e2e
