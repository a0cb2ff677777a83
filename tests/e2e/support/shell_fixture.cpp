/*
 * Runs the shell under test for a gtest fixture: SetUp builds PATH, may serve the app site on port
 * 3000 and may start the program, waiting until its main window loads /kds. Bridge calls are
 * joined into one page script that awaits each in turn and returns an array of outcomes, which
 * expect_outcome checks against a value, an exact error or an error prefix. TearDown releases the
 * shell process before the rest of the fixture goes.
 */
#include "e2e/support/shell_fixture.hpp"

#include <chrono>
#include <cstdlib>

namespace tovira::e2e {
namespace {

constexpr auto kPageTimeout = std::chrono::seconds(60);

std::string script_for(const std::vector<BridgeCall>& calls) {
  std::string script = "const out = [];\n";
  for (const auto& one : calls) {
    // args_js is pasted in as script source, not quoted: one close call with "{}" becomes
    // out.push(await call("plugin:sql|close", {}));.
    script += "out.push(await call(" + js(one.command) + ", " + one.args_js + "));\n";
  }
  return script + "return out;";
}

}  // namespace

std::string js(const Json& value) {
  return value.dump();
}

void expect_outcome(const Json& outcome, const Expected& expected) {
  SCOPED_TRACE("outcome: " + outcome.dump());
  switch (expected.kind) {
    case Expected::Kind::kValue:
      // ASSERT leaves only this function, so a wrong ok skips the value check while later cases
      // are still judged.
      ASSERT_EQ(outcome.value("ok", false), true);
      EXPECT_EQ(outcome.value("value", Json()), expected.value);
      break;
    case Expected::Kind::kError:
      ASSERT_EQ(outcome.value("ok", true), false);
      EXPECT_EQ(outcome.value("kind", ""), "string") << "rejection reasons are plain strings";
      EXPECT_EQ(outcome.value("error", Json()), expected.value);
      break;
    case Expected::Kind::kErrorPrefix: {
      ASSERT_EQ(outcome.value("ok", true), false);
      EXPECT_EQ(outcome.value("kind", ""), "string");
      const std::string text =
          outcome.value("error", Json()).is_string() ? outcome.at("error").get<std::string>() : "";
      const std::string prefix = expected.value.get<std::string>();
      // The error must go on past the prefix; text equal to the prefix fails, and so does an error
      // that is not a string, which reads as empty.
      EXPECT_TRUE(text.starts_with(prefix) && text.size() > prefix.size())
          << "'" << text << "' does not continue '" << prefix << "'";
      break;
    }
  }
}

void ShellTest::SetUp() {
  const char* system_path = std::getenv("PATH");
  // A path set beforehand is kept; otherwise the home's bin directory comes first, so its programs
  // are found before the system's.
  if (path_env_.empty())
    path_env_ = home_.bin_dir().string() + ":" + (system_path ? system_path : "/usr/bin:/bin");
  if (serve_app_)
    serve_app();
  if (autostart_)
    start_shell();
}

void ShellTest::TearDown() {
  shell_.reset();
}

void ShellTest::serve_app() {
  app_site_ = std::make_unique<TestSite>(3000);
  ASSERT_TRUE(app_site_->listening()) << "127.0.0.1:3000 is taken";
}

void ShellTest::start_shell() {
  shell_ = std::make_unique<ShellProcess>(TOVIRA_KDS_PATH, home_, path_env_,
                                          ShellProcess::DisplayAccess::kInherit, session_bus_);
  ASSERT_TRUE(shell_->running()) << "tovira-kds did not start: " << shell_->error_output();
  if (!app_site_)
    return;
  ASSERT_TRUE(app_site_->wait_loads("/kds", 1, kPageTimeout))
      << "the main window never loaded /kds; standard error: " << shell_->error_output();
}

Json ShellTest::run_on(TestSite& site, const std::string& path, const std::string& script) {
  auto report = site.run(path, script, kPageTimeout);
  EXPECT_TRUE(report.has_value()) << "no report from " << path << " on port " << site.port()
                                  << "; standard error: " << (shell_ ? shell_->error_output() : "");
  if (!report)
    return Json();
  EXPECT_FALSE(report->is_object() && report->contains("script_error")) << report->dump();
  return *report;
}

Json ShellTest::run(const std::string& script, const std::string& path) {
  return run_on(*app_site_, path, script);
}

std::vector<Json> ShellTest::calls_on(TestSite& site, const std::string& path,
                                      const std::vector<BridgeCall>& calls) {
  const Json report = run_on(site, path, script_for(calls));
  // A missing or misshapen report yields one null per call, so callers may index every call and
  // each case fails on its own.
  if (!report.is_array() || report.size() != calls.size())
    return std::vector<Json>(calls.size(), Json());
  return {report.begin(), report.end()};
}

std::vector<Json> ShellTest::calls(const std::vector<BridgeCall>& calls, const std::string& path) {
  return calls_on(*app_site_, path, calls);
}

Json ShellTest::call(const std::string& command, const std::string& args_js,
                     const std::string& path) {
  // front is always present, as calls_on returns exactly one result per call.
  return calls({{command, args_js}}, path).front();
}

void ShellTest::expect_cases(const std::vector<CallCase>& cases, const std::string& path) {
  std::vector<BridgeCall> batch;
  for (const auto& one : cases)
    batch.push_back(one.call);
  const auto outcomes = calls(batch, path);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].call.command + " " + cases[i].call.args_js);
    expect_outcome(outcomes[i], cases[i].expected);
  }
}

}  // namespace tovira::e2e
