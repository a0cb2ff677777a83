// What development builds add for the web developer: the web inspector and
// the pages' console on the program's standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>

#include "e2e/support/shell_fixture.hpp"
#include "e2e/support/x_window.hpp"

namespace tovira::e2e {
namespace {

using namespace std::chrono_literals;

class DeveloperToolsE2eTest : public ShellTest {
 protected:
  bool stderr_has(const std::string& line) {
    return ("\n" + shell_->error_output()).find("\n" + line + "\n") != std::string::npos;
  }
};

TEST_F(DeveloperToolsE2eTest, ConsoleMessagesReachStandardErrorWithTheirSourceAndLine) {
  // A script of the page's own: the engine reports the document's address
  // and the line within the script.
  run(R"JS(
const script = document.createElement('script');
script.textContent = ['', '',
  'console.log("x");',
  'console.warn("two\\nlines \\u001b[31m red");',
  'setTimeout(() => { throw new Error("boom"); });'].join('\n');
document.body.appendChild(script);
return true;)JS");
  const std::string page = "http://127.0.0.1:3000/kds";
  const std::string expected[] = {
      "tovira-kds: console log " + page + ":3: x",
      "tovira-kds: console warn " + page + ":4: two\\nlines \\u001b[31m red",
      "tovira-kds: console error " + page + ":5: Error: boom",
  };
  for (const auto& line : expected) {
    EXPECT_TRUE(eventually(10s, [&] { return stderr_has(line); })) << line << "\nstandard error:\n"
                                                                   << shell_->error_output();
  }
}

TEST_F(DeveloperToolsE2eTest, APageLoggingInALoopIsCutShortAndTheRestCounted) {
  constexpr int kMessages = 10000;
  const auto started = std::chrono::steady_clock::now();
  run("for (let i = 0; i < " + std::to_string(kMessages) +
      "; ++i) console.log('flood ' + i);\n"
      "return true;");
  // Each message is written or counted as dropped, none twice, and those
  // written keep their order.
  struct Tally {
    std::int64_t written = 0;
    std::int64_t counted = 0;
    bool ordered = true;
  };
  const auto tally = [&] {
    Tally found;
    std::int64_t last = -1;
    const std::string flood = "tovira-kds: console log (no source):";
    const std::string dropped = "tovira-kds: console: ";
    std::istringstream lines(shell_->error_output());
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(flood) && line.find(": flood ") != std::string::npos) {
        const auto number = std::stoll(line.substr(line.find(": flood ") + 8));
        found.ordered = found.ordered && number > last;
        last = number;
        ++found.written;
      } else if (line.starts_with(dropped)) {
        found.counted += std::stoll(line.substr(dropped.size()));
      }
    }
    return found;
  };
  Tally found;
  const bool accounted = eventually(10s, [&] {
    found = tally();
    return found.written + found.counted == kMessages;
  });
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(accounted) << found.written << " written, " << found.counted << " counted as dropped";
  EXPECT_TRUE(found.ordered);
  // A burst of 200, then 100 a second.
  EXPECT_LE(found.written, 200 + 100 * (elapsed.count() + 1)) << "in " << elapsed.count() << " s";
  EXPECT_GT(found.counted, 0);
  // The window still answers.
  EXPECT_EQ(call("plugin:app|name")["value"], "Tovira KDS");
}

TEST_F(DeveloperToolsE2eTest, TheToggleOpensAndClosesTheInspectorInAWindowOfItsOwn) {
  const std::string inspector = "Web Inspector \u2014 main";
  const auto gone = [&] { return !find_window(inspector, 0s).has_value(); };
  ASSERT_TRUE(find_window(kMainTitle, 60s).has_value());
  const auto viewport = run("return [innerWidth, innerHeight];");

  const auto toggle = [&] {
    const auto outcome = call("plugin:webview|internal_toggle_devtools");
    EXPECT_TRUE(outcome.value("ok", false)) << outcome.dump();
    EXPECT_EQ(outcome["value"], nullptr);
  };
  toggle();
  ASSERT_TRUE(find_window(inspector, 60s).has_value()) << shell_->error_output();
  // Not docked into the page: the page keeps all of its window.
  EXPECT_EQ(run("return [innerWidth, innerHeight];"), viewport);

  toggle();
  EXPECT_TRUE(eventually(30s, gone));
  toggle();
  EXPECT_TRUE(find_window(inspector, 60s).has_value());

  // Closed by the user, it opens again on the next toggle.
  EXPECT_TRUE(close_window(inspector, 30s));
  toggle();
  EXPECT_TRUE(find_window(inspector, 60s).has_value());
}

}  // namespace
}  // namespace tovira::e2e
