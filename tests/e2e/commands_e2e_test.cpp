// The program's own commands, called from the main window's page through the
// bridge, against a loopback fake printer, a fake opener and a temp home.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "commands/fake_printer.hpp"
#include "e2e/support/shell_fixture.hpp"

namespace tovira::e2e {
namespace {

using commands::testing::Bytes;
using commands::testing::FakePrinter;
using commands::testing::RefusingPort;
using commands::testing::SilentListener;

// Builds the JSON arguments for print_raw_lan aimed at loopback. data is spliced in as raw JSON
// text, so callers can pass "[7]" but also "null" or a string to test rejection.
std::string printer_args(std::uint16_t port, const std::string& data) {
  return R"({"printerIp":"127.0.0.1","port":)" + std::to_string(port) + R"(,"data":)" + data + "}";
}

using CommandsE2eTest = ShellTest;

// Only the exact lowercase command names are routed: removed session commands and known names in
// other letter case come back as not found.
TEST_F(CommandsE2eTest, NamesOutsideTheTenAreUnknownCommands) {
  expect_cases({
      {{"load_shared_session", "{}"}, Expected::rejects("Command load_shared_session not found")},
      {{"save_shared_session", "{}"}, Expected::rejects("Command save_shared_session not found")},
      {{"get_shared_session_file", "{}"},
       Expected::rejects("Command get_shared_session_file not found")},
      {{"Print_raw_lan", "{}"}, Expected::rejects("Command Print_raw_lan not found")},
      {{"GET_EMBEDDED_HUB_STATUS", "{}"},
       Expected::rejects("Command GET_EMBEDDED_HUB_STATUS not found")},
  });
}

// A real printer listens throughout, so any call that slipped past argument checking would show up
// as an extra connection.
TEST_F(CommandsE2eTest, BadArgumentsAreRejectedBeforeAnythingIsSent) {
  FakePrinter printer;
  const std::string port = std::to_string(printer.port());
  const std::string missing_ip =
      "invalid args `printerIp` for command `print_raw_lan`: command print_raw_lan missing "
      "required key printerIp";
  // Port must be a number from 0 to 65535, so 70000, -1 and the string "9100" fail. data must hold
  // bytes, so 256, a string and null fail. A raw Uint8Array payload is rejected with a message
  // naming printerIp.
  expect_cases({
      {{"print_raw_lan", R"({"data":[1]})"}, Expected::rejects(missing_ip)},
      {{"print_raw_lan", R"({"printerIp":"127.0.0.1","port":70000,"data":[1]})"},
       Expected::rejects_starting("invalid args `port` for command `print_raw_lan`: ")},
      {{"print_raw_lan", R"({"printerIp":"127.0.0.1","port":-1,"data":[1]})"},
       Expected::rejects_starting("invalid args `port` for command `print_raw_lan`: ")},
      {{"print_raw_lan", R"({"printerIp":"127.0.0.1","port":"9100","data":[1]})"},
       Expected::rejects_starting("invalid args `port` for command `print_raw_lan`: ")},
      {{"print_raw_lan", printer_args(printer.port(), "[256]")},
       Expected::rejects_starting("invalid args `data` for command `print_raw_lan`: ")},
      {{"print_raw_lan", printer_args(printer.port(), R"("abc")")},
       Expected::rejects_starting("invalid args `data` for command `print_raw_lan`: ")},
      {{"print_raw_lan", printer_args(printer.port(), "null")},
       Expected::rejects_starting("invalid args `data` for command `print_raw_lan`: ")},
      {{"print_raw_lan", "new Uint8Array([27, 64])"},
       Expected::rejects(
           "invalid args `printerIp` for command `print_raw_lan`: command print_raw_lan expected a "
           "value for key printerIp but the IPC call used a bytes payload")},
      {{"kick_cash_drawer_lan", R"({"printerIp":"127.0.0.1","port":)" + port + R"(,"pin":300})"},
       Expected::rejects_starting("invalid args `pin` for command `kick_cash_drawer_lan`: ")},
      {{"check_printer_online", "{}"},
       Expected::rejects("invalid args `printerIp` for command `check_printer_online`: command "
                         "check_printer_online missing required key printerIp")},
      {{"open_external_url", "{}"},
       Expected::rejects(
           "invalid args `url` for command `open_external_url`: command open_external_url missing "
           "required key url")},
      {{"open_external_url", R"({"url":5})"},
       Expected::rejects_starting("invalid args `url` for command `open_external_url`: ")},
      {{"start_embedded_hub", R"({"port":"4041"})"},
       Expected::rejects_starting("invalid args `port` for command `start_embedded_hub`: ")},
  });
  // One good job afterwards: it must be the only connection the printer saw.
  EXPECT_EQ(call("print_raw_lan", printer_args(printer.port(), "[7]")),
            Json::parse(R"({"ok":true,"value":null})"));
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs.has_value());
  // The first job holding only the good call's byte 7 shows that none of the rejected calls
  // connected before it.
  EXPECT_EQ(jobs->front(), Bytes{7});
  // None of the rejected calls may have reached the opener either.
  EXPECT_TRUE(home_.opener_calls().empty());
}

TEST_F(CommandsE2eTest, PrinterAddressesThatDoNotParseAreNeverConnected) {
  // These addresses are only parsed; nothing is ever sent to them.
  expect_cases({
      {{"print_raw_lan", R"({"printerIp":"192.168.1.50:9100","data":[1]})"},
       Expected::rejects(
           "Invalid printer address 192.168.1.50:9100:9100: invalid socket address syntax")},
      {{"print_raw_lan", R"({"printerIp":"printer.local","data":[1]})"},
       Expected::rejects(
           "Invalid printer address printer.local:9100: invalid socket address syntax")},
      {{"print_raw_lan", R"({"printerIp":"fe80::1","data":[1]})"},
       Expected::rejects("Invalid printer address fe80::1:9100: invalid socket address syntax")},
      {{"kick_cash_drawer_lan", R"({"printerIp":"till-2"})"},
       Expected::rejects("Invalid printer address till-2:9100: invalid socket address syntax")},
      {{"check_printer_online", R"({"printerIp":"192.168.1.50:9100"})"},
       Expected::rejects("Invalid IP: invalid socket address syntax")},
  });
}

TEST_F(CommandsE2eTest, PrintsAndKicksTheDrawerOnALoopbackPrinter) {
  FakePrinter printer;
  const std::string port = std::to_string(printer.port());
  // printerIp is padded with a space and a newline, so every call below also checks that the
  // address is trimmed before parsing.
  const std::string at = R"({"printerIp":" 127.0.0.1\n","port":)" + port;
  expect_cases({
      {{"print_raw_lan", at + R"(,"data":[27,64,72,105,10,29,86,66,0],"copies":3})"},
       Expected::resolves(nullptr)},
      {{"print_raw_lan", at + R"(,"data":[]})"}, Expected::resolves(nullptr)},
      {{"kick_cash_drawer_lan", at + "}"}, Expected::resolves(nullptr)},
      {{"kick_cash_drawer_lan", at + R"(,"pin":null})"}, Expected::resolves(nullptr)},
      {{"kick_cash_drawer_lan", at + R"(,"pin":2})"}, Expected::resolves(nullptr)},
      {{"kick_cash_drawer_lan", at + R"(,"pin":5})"}, Expected::resolves(nullptr)},
      {{"check_printer_online", at + "}"}, Expected::resolves(true)},
  });
  // One job per call, in call order. With copies set to 3 the first job still holds the data once,
  // and the empty print and the online probe each connect with no bytes.
  const auto jobs = printer.jobs(7);
  ASSERT_TRUE(jobs.has_value());
  // An absent pin, a null pin and pin 2 all send the same five bytes; pin 5 differs only in the
  // third byte.
  const Bytes kick_pin2{0x1B, 0x70, 0x00, 0x19, 0xFA};
  const Bytes kick_pin5{0x1B, 0x70, 0x01, 0x19, 0xFA};
  EXPECT_EQ((*jobs)[0], (Bytes{27, 64, 72, 105, 10, 29, 86, 66, 0}));
  EXPECT_EQ((*jobs)[1], Bytes{});
  EXPECT_EQ((*jobs)[2], kick_pin2);
  EXPECT_EQ((*jobs)[3], kick_pin2);
  EXPECT_EQ((*jobs)[4], kick_pin2);
  EXPECT_EQ((*jobs)[5], kick_pin5);
  EXPECT_EQ((*jobs)[6], Bytes{}) << "the probe connects and sends nothing";
}

TEST_F(CommandsE2eTest, LargeJobArrivesWhole) {
  FakePrinter printer;
  // A 200,000-element array makes this job far larger than the others. The loop below checks each
  // byte against i % 256, so a dropped, repeated or reordered chunk is caught at its position.
  const auto outcome =
      run("const data = Array.from({length: 200000}, (_, i) => i % 256);\n"
          "return await call('print_raw_lan', {printerIp: '127.0.0.1', port: " +
          std::to_string(printer.port()) + ", data});");
  EXPECT_EQ(outcome, Json::parse(R"({"ok":true,"value":null})"));
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs.has_value());
  ASSERT_EQ(jobs->front().size(), 200000u);
  for (std::size_t i = 0; i < jobs->front().size(); ++i)
    ASSERT_EQ(jobs->front()[i], i % 256) << "byte " << i;
}

TEST_F(CommandsE2eTest, DefaultPortIs9100) {
  // Listens on loopback port 9100 itself, so the calls below can omit or null the port and still
  // reach it. When the port is busy the test is skipped rather than failed.
  FakePrinter printer(commands::testing::LoopbackFamily::kIPv4, 9100);
  if (!printer.listening())
    GTEST_SKIP() << "127.0.0.1:9100 is taken on this machine";
  expect_cases({
      {{"print_raw_lan", R"({"printerIp":"127.0.0.1","port":null,"data":[1,2]})"},
       Expected::resolves(nullptr)},
      {{"kick_cash_drawer_lan", R"({"printerIp":"127.0.0.1"})"}, Expected::resolves(nullptr)},
  });
  const auto jobs = printer.jobs(2);
  ASSERT_TRUE(jobs.has_value());
  EXPECT_EQ((*jobs)[0], (Bytes{1, 2}));
  EXPECT_EQ((*jobs)[1], (Bytes{0x1B, 0x70, 0x00, 0x19, 0xFA}));
}

// A refused port makes print and drawer fail with a connect error. The full-queue silent listener
// makes print run into its connect time-out. check_printer_online turns both into false instead of
// an error.
TEST_F(CommandsE2eTest, PrinterThatRefusesOrNeverAnswers) {
  RefusingPort refusing;
  SilentListener full(SilentListener::Mode::kFullQueue);
  const std::string refused = std::to_string(refusing.port());
  const std::string hanging = std::to_string(full.port());
  expect_cases({
      {{"print_raw_lan", printer_args(refusing.port(), "[1]")},
       Expected::rejects_starting("Could not connect to printer at 127.0.0.1:" + refused + ": ")},
      {{"kick_cash_drawer_lan", R"({"printerIp":"127.0.0.1","port":)" + refused + "}"},
       Expected::rejects_starting("Could not connect to printer at 127.0.0.1:" + refused + ": ")},
      {{"check_printer_online", R"({"printerIp":"127.0.0.1","port":)" + refused + "}"},
       Expected::resolves(false)},
      {{"print_raw_lan", printer_args(full.port(), "[1]")},
       Expected::rejects("Could not connect to printer at 127.0.0.1:" + hanging +
                         ": connection timed out")},
      {{"check_printer_online", R"({"printerIp":"127.0.0.1","port":)" + hanging + "}"},
       Expected::resolves(false)},
  });
}

TEST_F(CommandsE2eTest, WindowAnswersWhileAPrinterTimesOut) {
  // A print that waits for its connect time-out must not hold up a command
  // that needs the window (opening another window is answered by it).
  SilentListener full(SilentListener::Mode::kFullQueue);
  // The print is started without being awaited, and the window command is awaited first. order
  // records which settles first, so ["window","print"] shows the window call was not held behind
  // the print's time-out.
  const auto outcome =
      run("const order = [];\n"
          "const slow = call('print_raw_lan', {printerIp: '127.0.0.1', port: " +
          std::to_string(full.port()) +
          ", data: [1]}).then((r) => { order.push('print'); return r; });\n"
          "const quick = await call('open_secondary_window', {label: 'expo', title: 'x', url: "
          "'/expo'});\n"
          "order.push('window');\n"
          "const print = await slow;\n"
          "return {quick, print, order};");
  EXPECT_EQ(outcome.value("quick", Json()), Json::parse(R"({"ok":true,"value":null})"));
  // Only the failure is checked; the time-out text itself is covered by the previous test.
  EXPECT_EQ(outcome.value("print", Json()).value("ok", true), false);
  EXPECT_EQ(outcome.value("order", Json()), Json::parse(R"(["window","print"])"));
}

TEST_F(CommandsE2eTest, ExternalLinksGoToTheOpenerUnchanged) {
  // Spaces, quotes, an ampersand and a shell-like $(z) must reach the opener as one unchanged
  // argument.
  const std::string odd = "https://example.test/a b?c=1&d='x' \"y\" $(z)";
  expect_cases({
      {{"open_external_url", R"({"url":)" + js(odd) + "}"}, Expected::resolves(nullptr)},
      {{"open_external_url", R"({"url":""})"}, Expected::resolves(nullptr)},
      {{"open_external_url", R"({"url":"not a link at all"})"}, Expected::resolves(nullptr)},
  });
  std::vector<std::vector<std::string>> seen;
  // The opener's calls are polled every 100 ms for up to ten seconds, until all three have been
  // recorded.
  for (int i = 0; i < 100 && seen.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = home_.opener_calls();
  }
  ASSERT_EQ(seen.size(), 3u);
  // The three opens may be recorded in any order, so they are sorted first; {""} sorts before the
  // https link, which sorts before "not a link at all".
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen[0], std::vector<std::string>{""});
  EXPECT_EQ(seen[1], std::vector<std::string>{odd});
  EXPECT_EQ(seen[2], std::vector<std::string>{"not a link at all"});
}

class OpenerMissingTest : public ShellTest {
 protected:
  // Turns off the automatic start so the test can change the home and PATH before launching the
  // program.
  OpenerMissingTest() { autostart_ = false; }
};

TEST_F(OpenerMissingTest, OpenerThatCannotStartIsReported) {
  home_.remove_opener();
  // PATH is narrowed to the temp home's bin directory, from which the opener was just removed.
  path_env_ = home_.bin_dir().string();
  start_shell();
  const auto outcome = call("open_external_url", R"({"url":"https://example.test/"})");
  EXPECT_EQ(outcome.value("ok", true), false);
  EXPECT_EQ(outcome.value("kind", ""), "string");
  EXPECT_FALSE(outcome.value("error", std::string()).empty());
}

// With no shared file the check yields null. Once the file is written with surrounding whitespace
// it reads back trimmed, even when the call carries a bytes payload. After clear it reads null
// again.
TEST_F(CommandsE2eTest, SignInSessionReadsTheSharedFileAndClearsIt) {
  EXPECT_EQ(call("check_desktop_auth_session"), Json::parse(R"({"ok":true,"value":null})"));
  std::filesystem::create_directories(home_.session_file().parent_path());
  std::ofstream(home_.session_file()) << "  {\"user\":\"chef\"}\n\n";
  expect_cases({
      {{"check_desktop_auth_session", "{}"}, Expected::resolves(R"({"user":"chef"})")},
      {{"check_desktop_auth_session", "new Uint8Array([1])"},
       Expected::resolves(R"({"user":"chef"})")},
      {{"clear_desktop_auth_session", "{}"}, Expected::resolves(nullptr)},
      {{"check_desktop_auth_session", "{}"}, Expected::resolves(nullptr)},
  });
  // Clearing deletes only the file; its directory stays.
  EXPECT_FALSE(std::filesystem::exists(home_.session_file()));
  EXPECT_TRUE(std::filesystem::is_directory(home_.session_file().parent_path()));
}

}  // namespace
}  // namespace tovira::e2e
