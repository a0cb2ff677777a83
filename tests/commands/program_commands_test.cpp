/*
 * Exercises ProgramCommands through a command registry and scheduler the way calls are routed by
 * name. Each test registers the ten commands, submits calls carrying a ReplyLog reply, and reads
 * back tagged answers that begin with "= " for a JSON value or "! " for an error. The fixture
 * points HOME at a temporary directory and uses a window host double, fake printers and a fake
 * opener in place of real devices. Tests cover which names are accepted, argument binding order
 * and error text, printer, hub, session-file and window behaviour, ordering behind a blocking
 * call, and that destroying the scheduler still answers every queued call.
 */
#include "commands/program_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "calls/command_registry.hpp"
#include "calls/command_scheduler.hpp"
#include "commands/fake_opener.hpp"
#include "commands/fake_printer.hpp"
#include "commands/reply_log.hpp"
#include "hub/hub.hpp"
#include "shell/window_host_double.hpp"
#include "support/task_pool.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temp_dir.hpp"

namespace tovira::commands {
namespace {

using calls::Payload;
using calls::RawBytes;
using nlohmann::json;
using shell::testing::WindowHostDouble;
using test_support::ScopedEnv;
using test_support::TempDir;
using testing::Bytes;
using testing::FakeOpener;
using testing::FakePrinter;
using testing::ReplyLog;
using testing::SilentListener;

// Routes a call to its row as the router does: false for a name without one.
bool submit(const calls::CommandRegistry& registry, calls::CommandScheduler& scheduler,
            const std::string& name, Payload payload, calls::Reply reply) {
  // An unregistered name schedules nothing and its reply is never called, which is how tests tell
  // a declined name from a failed one.
  const calls::CommandRow* row = registry.find(name);
  if (row == nullptr)
    return false;
  // The reply is moved into the Call, so from here on the scheduler alone decides when, and on
  // which thread, it is answered.
  scheduler.submit(*row, calls::Call{std::move(payload), "main", std::move(reply),
                                     std::chrono::steady_clock::now(), "d0"});
  return true;
}

// Members are built in declaration order and destroyed in reverse. The scheduler goes first while
// program, hub and tasks still exist. HOME is restored before its directory is removed, and the
// reply log is destroyed last.
class ProgramCommandsTest : public ::testing::Test {
 protected:
  // Runs after every member is built, so the registry already exists even though it is declared
  // after program.
  ProgramCommandsTest() { program.register_in(registry); }

  // Answers may come from the UI thread of `windows`, so the log outlives it;
  // pool tasks post to `windows`, so the pool goes first.
  ReplyLog replies;
  TempDir home;
  // Redirects HOME so the session-file test reads and deletes .tovira/session.json inside the
  // temporary directory and nowhere else.
  ScopedEnv home_env{"HOME", home.path().string()};
  WindowHostDouble windows;
  TaskPool tasks;
  hub::Hub hub;
  ProgramCommands program{hub, windows};
  calls::CommandRegistry registry;
  // Declared last so it is destroyed first. The lifetime test shows that destruction still answers
  // queued calls, which needs the program and the pool to still be alive.
  calls::CommandScheduler scheduler{tasks};

  // The tag defaults to the command name; tests use tags to match answers to calls when answers
  // may come in any order.
  bool call(const std::string& name, Payload payload, const std::string& tag = "") {
    return submit(registry, scheduler, name, std::move(payload),
                  replies.reply(tag.empty() ? name : tag));
  }
  // Dispatches one call and waits for its answer.
  std::string answer(const std::string& name, Payload payload) {
    // Records the log size first, so this call's answer is the entry at that index. For example,
    // with 3 answers already logged it waits for 4 and returns entries[3]. This works only when no
    // other call is still waiting for its answer.
    const auto before = replies.now().size();
    EXPECT_TRUE(call(name, std::move(payload)));
    const auto entries = replies.wait(before + 1);
    return entries.size() > before ? entries[before].answer : "no answer";
  }
};

// json::parse throws on malformed text, so every payload written in these tests must be valid
// JSON.
Payload args(const char* text) {
  return Payload{json::parse(text)};
}

// Names must match exactly: a change of case, surrounding spaces, a trailing NUL byte (14
// characters), camelCase or another program's command name is declined.
TEST_F(ProgramCommandsTest, DeclinesEverythingButTheTenNames) {
  const std::string names[] = {
      "",
      "print",
      "Print_raw_lan",
      "PRINT_RAW_LAN",
      "print_raw_lan ",
      " print_raw_lan",
      std::string("print_raw_lan\0", 14),
      "printRawLan",
      "Open_secondary_window",
      "get_embedded_hub_Status",
      "load_shared_session",
      "save_shared_session",
      "clear_shared_session",
      "get_shared_session_file",
      "plugin:sql|load",
      "execute",
  };
  for (const auto& name : names) {
    EXPECT_FALSE(call(name, args("{}"))) << name;
  }
  // A declined name must also never answer, on any thread.
  EXPECT_TRUE(replies.now().empty()) << "a declined call was answered";
}

TEST_F(ProgramCommandsTest, AnswersEachOfTheTenNamesExactlyOnce) {
  // A raw-bytes payload fails every keyed argument; commands without
  // arguments still run.
  const auto bytes_error = [](const std::string& key, const std::string& command) {
    // A raw-bytes payload fails at the first key each command binds, so this text shows which key
    // comes first for each command.
    return "! invalid args `" + key + "` for command `" + command + "`: command " + command +
           " expected a value for key " + key + " but the IPC call used a bytes payload";
  };
  struct Case {
    std::string name;
    std::string answer;  // empty: a HubInfo object
  };
  // The two session commands answer null because HOME points at an empty temporary directory with
  // no session file.
  const Case cases[] = {
      {"print_raw_lan", bytes_error("printerIp", "print_raw_lan")},
      {"check_printer_online", bytes_error("printerIp", "check_printer_online")},
      {"kick_cash_drawer_lan", bytes_error("printerIp", "kick_cash_drawer_lan")},
      {"open_external_url", bytes_error("url", "open_external_url")},
      {"open_secondary_window", bytes_error("label", "open_secondary_window")},
      {"start_embedded_hub", bytes_error("port", "start_embedded_hub")},
      {"stop_embedded_hub", ""},
      {"get_embedded_hub_status", ""},
      {"check_desktop_auth_session", "= null"},
      {"clear_desktop_auth_session", "= null"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(call(c.name, Payload{RawBytes{1, 2}}));
  // Answers may arrive in any order, so each case is found by its tag and must appear exactly
  // once.
  auto entries = replies.wait(std::size(cases));
  ASSERT_EQ(entries.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t seen = 0;
    for (const auto& entry : entries) {
      if (entry.tag != c.name)
        continue;
      ++seen;
      if (!c.answer.empty()) {
        EXPECT_EQ(entry.answer, c.answer);
        continue;
      }
      // A hub answer is "= " followed by a JSON object; only the text after the prefix is parsed.
      ASSERT_EQ(entry.answer.substr(0, 2), "= ");
      const auto info = json::parse(entry.answer.substr(2));
      std::vector<std::string> keys;
      for (const auto& item : info.items())
        keys.push_back(item.key());
      // Key order is fixed; the parser sorts keys, so check the text itself.
      EXPECT_LT(entry.answer.find("\"is_running\""), entry.answer.find("\"port\""));
      EXPECT_LT(entry.answer.find("\"port\""), entry.answer.find("\"local_ip\""));
      EXPECT_LT(entry.answer.find("\"local_ip\""), entry.answer.find("\"hub_url\""));
      EXPECT_LT(entry.answer.find("\"hub_url\""), entry.answer.find("\"tickets_count\""));
      // The record must have exactly these five keys and no more.
      EXPECT_EQ(keys.size(), 5u);
    }
    EXPECT_EQ(seen, 1u);
  }
}

// Keys are bound in a fixed order per command, and only the first failure is reported. For
// print_raw_lan that order is printerIp, port, data, so a missing printerIp hides a port of 70000.
// A null port counts as absent. For open_secondary_window the order is label, title, url.
TEST_F(ProgramCommandsTest, BindingStopsAtTheFirstFailingKeyInTableOrder) {
  const auto invalid = [](const char* key, const char* command, const std::string& reason) {
    return std::string("! invalid args `") + key + "` for command `" + command + "`: " + reason;
  };
  struct Case {
    const char* name;
    const char* payload;
    std::string answer;
  };
  const Case cases[] = {
      {"print_raw_lan", R"({"port":9100,"data":[]})",
       invalid("printerIp", "print_raw_lan",
               "command print_raw_lan missing required key printerIp")},
      {"print_raw_lan", R"({"port":70000,"data":"abc"})",
       invalid("printerIp", "print_raw_lan",
               "command print_raw_lan missing required key printerIp")},
      {"print_raw_lan", R"({"printerIp":"127.0.0.1","port":70000,"data":"abc"})",
       invalid("port", "print_raw_lan", "expected an integer from 0 to 65535, found 70000")},
      {"print_raw_lan", R"({"printerIp":"127.0.0.1","port":-1,"data":[]})",
       invalid("port", "print_raw_lan", "expected an integer from 0 to 65535, found -1")},
      {"print_raw_lan", R"({"printerIp":"127.0.0.1","port":"9100","data":[]})",
       invalid("port", "print_raw_lan",
               R"(expected an integer from 0 to 65535, found the string "9100")")},
      {"print_raw_lan", R"({"printerIp":"127.0.0.1","port":null,"data":[256]})",
       invalid("data", "print_raw_lan", "expected an integer from 0 to 255 at index 0, found 256")},
      {"print_raw_lan", R"({"printerIp":"127.0.0.1","data":"abc"})",
       invalid("data", "print_raw_lan",
               R"(expected an array of integers from 0 to 255, found the string "abc")")},
      {"print_raw_lan", R"({"printerIp":"127.0.0.1"})",
       invalid("data", "print_raw_lan", "command print_raw_lan missing required key data")},
      {"check_printer_online", R"({"printerIp":5,"port":70000})",
       invalid("printerIp", "check_printer_online", "expected a string, found 5")},
      {"kick_cash_drawer_lan", R"({"printerIp":"127.0.0.1","pin":300})",
       invalid("pin", "kick_cash_drawer_lan", "expected an integer from 0 to 255, found 300")},
      {"kick_cash_drawer_lan", R"({"printerIp":"127.0.0.1","port":65536,"pin":300})",
       invalid("port", "kick_cash_drawer_lan", "expected an integer from 0 to 65535, found 65536")},
      {"open_external_url", R"({"URL":"https://example.com"})",
       invalid("url", "open_external_url", "command open_external_url missing required key url")},
      {"open_external_url", R"({"url":null})",
       invalid("url", "open_external_url", "expected a string, found null")},
      {"start_embedded_hub", R"({"port":"4040"})",
       invalid("port", "start_embedded_hub",
               R"(expected an integer from 0 to 65535, found the string "4040")")},
      {"open_secondary_window", R"({"label":"orders","url":"/orders"})",
       invalid("title", "open_secondary_window",
               "command open_secondary_window missing required key title")},
      {"open_secondary_window", R"({"title":1,"url":2})",
       invalid("label", "open_secondary_window",
               "command open_secondary_window missing required key label")},
      {"open_secondary_window", R"({"label":"orders","title":"Orders","url":["/orders"]})",
       invalid("url", "open_secondary_window", "expected a string, found an array")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.payload);
    EXPECT_EQ(answer(c.name, args(c.payload)), c.answer);
  }
  // A binding failure never reaches the window host.
  EXPECT_TRUE(windows.events().empty()) << "a window was looked up or created";
}

// The fake printer logs one entry per connection, so this test checks what each command writes to
// the wire, in call order.
TEST_F(ProgramCommandsTest, PrinterCommandsAnswerTheirJsonValues) {
  FakePrinter printer;
  const std::string port = std::to_string(printer.port());
  // The IP is trimmed before use, and the extra copies key is accepted, but the job still reaches
  // the printer only once.
  EXPECT_EQ(answer("print_raw_lan", args((R"({"printerIp":" 127.0.0.1\n","port":)" + port +
                                          R"(,"data":[27,64,65],"copies":2})")
                                             .c_str())),
            "= null");
  EXPECT_EQ(answer("kick_cash_drawer_lan",
                   args((R"({"printerIp":"127.0.0.1","pin":null,"port":)" + port + "}").c_str())),
            "= null");
  EXPECT_EQ(answer("kick_cash_drawer_lan",
                   args((R"({"printerIp":"127.0.0.1","pin":5,"port":)" + port + "}").c_str())),
            "= null");
  EXPECT_EQ(answer("print_raw_lan",
                   args((R"({"printerIp":"127.0.0.1","data":[],"port":)" + port + "}").c_str())),
            "= null");
  EXPECT_EQ(answer("check_printer_online",
                   args((R"({"printerIp":"127.0.0.1","port":)" + port + "}").c_str())),
            "= true");
  // Five connections in order: the print, the two drawer pulses (a null pin gives connector 0x00,
  // pin 5 gives 0x01), an empty print that connects and sends nothing, and the online check, which
  // also sends nothing.
  const auto jobs = printer.jobs(5);
  ASSERT_TRUE(jobs);
  EXPECT_EQ(
      *jobs,
      (std::vector<Bytes>{
          {27, 64, 65}, {0x1B, 0x70, 0x00, 0x19, 0xFA}, {0x1B, 0x70, 0x01, 0x19, 0xFA}, {}, {}}));

  // An IP that already carries a port is not split: the default port is appended after it, and
  // parsing then fails.
  EXPECT_EQ(answer("print_raw_lan", args(R"({"printerIp":"192.168.1.50:9100","data":[1]})")),
            "! Invalid printer address 192.168.1.50:9100:9100: invalid socket address syntax");
  EXPECT_EQ(answer("check_printer_online", args(R"({"printerIp":"printer.local"})")),
            "! Invalid IP: invalid socket address syntax");
  // A connect timeout is not an error for check_printer_online: it answers false.
  SilentListener busy(SilentListener::Mode::kFullQueue);
  EXPECT_EQ(answer("check_printer_online",
                   args((R"({"printerIp":"127.0.0.1","port":)" + std::to_string(busy.port()) + "}")
                            .c_str())),
            "= false");
}

// Every argument error must be answered before any connection is made. So the only job the printer
// sees is the final valid one, and jobs(1) must return [7].
TEST_F(ProgramCommandsTest, AnArgumentErrorConnectsToNothing) {
  FakePrinter printer;
  const std::string target = R"("printerIp":"127.0.0.1","port":)" + std::to_string(printer.port());
  const char* bad[] = {R"("data":[1,256])", R"("data":"abc")", R"("data":null)", R"("copies":1)"};
  for (const char* rest : bad) {
    const auto text = answer("print_raw_lan", args(("{" + target + "," + rest + "}").c_str()));
    // The 16 characters compared are exactly "! invalid args `", the fixed prefix of every binding
    // error.
    EXPECT_EQ(text.substr(0, 16), "! invalid args `") << rest;
  }
  EXPECT_EQ(
      answer("kick_cash_drawer_lan", args(("{" + target + R"(,"pin":256})").c_str())).substr(0, 16),
      "! invalid args `");
  EXPECT_EQ(answer("print_raw_lan", args(("{" + target + R"(,"data":[7]})").c_str())), "= null");
  const auto jobs = printer.jobs(1);
  ASSERT_TRUE(jobs);
  EXPECT_EQ(jobs->at(0), Bytes{7}) << "a rejected call reached the printer first";
}

// The blocking call goes first, so the order of answers shows that every later call waits behind
// it instead of overtaking it.
TEST_F(ProgramCommandsTest, AnswersComeInCallOrder) {
  SilentListener busy(SilentListener::Mode::kFullQueue);
  FakePrinter printer;
  const std::string slow =
      R"({"printerIp":"127.0.0.1","data":[1],"port":)" + std::to_string(busy.port()) + "}";
  const auto job = [&](int byte) {
    return args((R"({"printerIp":"127.0.0.1","data":[)" + std::to_string(byte) + R"(],"port":)" +
                 std::to_string(printer.port()) + "}")
                    .c_str());
  };
  // The first call holds the command thread for its connect time-out; all
  // later ones, including those that cannot block, must wait behind it.
  ASSERT_TRUE(call("print_raw_lan", args(slow.c_str()), "slow print"));
  ASSERT_TRUE(call("get_embedded_hub_status", args("{}"), "status"));
  ASSERT_TRUE(call("print_raw_lan", job(1), "print 1"));
  ASSERT_TRUE(call("clear_desktop_auth_session", args("{}"), "clear"));
  ASSERT_TRUE(call("print_raw_lan", job(2), "print 2"));
  ASSERT_TRUE(call("check_desktop_auth_session", Payload{RawBytes{}}, "check"));
  ASSERT_TRUE(call(
      "kick_cash_drawer_lan",
      args((R"({"printerIp":"127.0.0.1","port":)" + std::to_string(printer.port()) + "}").c_str()),
      "kick"));
  ASSERT_TRUE(call("stop_embedded_hub", args("{}"), "stop"));
  const auto entries = replies.wait(8);
  std::vector<std::string> order;
  for (const auto& entry : entries)
    order.push_back(entry.tag);
  EXPECT_EQ(order, (std::vector<std::string>{"slow print", "status", "print 1", "clear", "print 2",
                                             "check", "kick", "stop"}));
  // The first call's answer is the connect timeout error from the listener whose queue is full.
  EXPECT_EQ(entries.at(0).answer, "! Could not connect to printer at 127.0.0.1:" +
                                      std::to_string(busy.port()) + ": connection timed out");
  const auto jobs = printer.jobs(3);
  ASSERT_TRUE(jobs);
  // Only the three printer calls to the working port reach it, and they arrive in the order they
  // were submitted.
  EXPECT_EQ(*jobs, (std::vector<Bytes>{{1}, {2}, {0x1B, 0x70, 0x00, 0x19, 0xFA}}));
}

// When the queue is empty, these four commands are answered inside the submit call on the calling
// thread, so the answer is already logged when call returns.
TEST_F(ProgramCommandsTest, CommandsThatCannotBlockAnswerAtOnceWhenNothingIsQueued) {
  for (const char* name : {"get_embedded_hub_status", "stop_embedded_hub",
                           "check_desktop_auth_session", "clear_desktop_auth_session"}) {
    ASSERT_TRUE(call(name, args("{}")));
    const auto entries = replies.now();
    ASSERT_FALSE(entries.empty()) << name << " did not answer within dispatch()";
    EXPECT_EQ(entries.back().tag, name);
    EXPECT_EQ(entries.back().thread, std::this_thread::get_id());
  }
}

// The file has whitespace around it, an escaped quote and non-ASCII bytes. The answer is the
// trimmed file text sent back as a JSON string, not as a parsed object. Reading does not consume
// the file; clearing deletes it, and a later check answers null.
TEST_F(ProgramCommandsTest, DesktopSignInCommandsReadAndDropTheSharedSessionFile) {
  const auto dir = home.path() / ".tovira";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "session.json")
      << " \n{\"access_token\":\"a\\\"b\",\"note\":\"caf\xC3\xA9\"}\t\n";
  const std::string stored = "{\"access_token\":\"a\\\"b\",\"note\":\"caf\xC3\xA9\"}";
  EXPECT_EQ(answer("check_desktop_auth_session", args("{}")), "= " + json(stored).dump());
  EXPECT_EQ(answer("check_desktop_auth_session", args("{}")), "= " + json(stored).dump());
  EXPECT_EQ(answer("clear_desktop_auth_session", args("{}")), "= null");
  EXPECT_FALSE(std::filesystem::exists(dir / "session.json"));
  EXPECT_EQ(answer("check_desktop_auth_session", args("{}")), "= null");
}

// Each hub command answers with the full status record; an answer without the "= " prefix fails
// the test and gives an empty JSON value.
TEST_F(ProgramCommandsTest, HubCommandsAnswerTheStatusRecord) {
  const auto status = [&](const char* name, const char* payload) {
    const auto text = answer(name, args(payload));
    EXPECT_EQ(text.substr(0, 2), "= ") << text;
    return text.size() > 2 ? json::parse(text.substr(2)) : json();
  };
  // Port 0 lets the system choose; the record reports the chosen port, and hub_url is built from
  // local_ip and that port.
  const auto started = status("start_embedded_hub", R"({"port":0})");
  EXPECT_EQ(started["is_running"], true);
  // Port 0 lets the system choose; the record reports the port it chose.
  const auto port = started["port"].get<int>();
  EXPECT_NE(port, 0);
  EXPECT_EQ(started["hub_url"],
            "http://" + started["local_ip"].get<std::string>() + ":" + std::to_string(port));
  EXPECT_EQ(status("get_embedded_hub_status", "{}")["is_running"], true);
  EXPECT_EQ(status("stop_embedded_hub", "{}")["is_running"], false);
  EXPECT_EQ(status("get_embedded_hub_status", "{}")["is_running"], false);
}

// The fake opener counts launches. The loop polls up to 3000 times at 10 ms, about 30 s, for both
// launches, because they are started without waiting. An empty url still launches it.
TEST_F(ProgramCommandsTest, OpenExternalUrlStartsTheOpener) {
  {
    FakeOpener fake;
    EXPECT_EQ(answer("open_external_url", args(R"({"url":"https://example.com/a b"})")), "= null");
    EXPECT_EQ(answer("open_external_url", args(R"({"url":""})")), "= null");
    for (int i = 0; i < 3000 && fake.runs() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(fake.runs(), 2u);
  }
  // With the fake gone and PATH pointing at an empty directory, launching the opener fails, and
  // the system error text is sent back as the answer.
  TempDir empty;
  ScopedEnv path("PATH", empty.path().string());
  EXPECT_EQ(answer("open_external_url", args(R"({"url":"https://example.com"})")),
            "! No such file or directory");
}

// An existing label is shown and focused rather than created again. The label "main" is refused
// whether or not that window exists. An extra width key is accepted, and an invalid label is
// refused with no window event.
TEST_F(ProgramCommandsTest, OpenSecondaryWindowAnswersFromTheWindowShell) {
  windows.add_window("expo");
  EXPECT_EQ(answer("open_secondary_window", args(R"({"label":"expo","title":"x","url":"/x"})")),
            "= null");
  // Whether the main window is open or not, its label is its own.
  EXPECT_EQ(answer("open_secondary_window", args(R"({"label":"main","title":"x","url":"/x"})")),
            "! the label \"main\" belongs to the main window; choose another label");
  windows.add_window("main");
  EXPECT_EQ(answer("open_secondary_window", args(R"({"label":"main","title":"x","url":"/x"})")),
            "! the label \"main\" belongs to the main window; choose another label");
  EXPECT_EQ(answer("open_secondary_window",
                   args(R"({"label":"orders","title":"Orders","url":"/orders","width":10})")),
            "= null");
  EXPECT_EQ(answer("open_secondary_window", args(R"({"label":"a.b","title":"","url":"/"})")),
            "! runtime error: Window labels must only include alphanumeric characters, `-`, "
            "`/`, `:` and `_`.");
  // The event list must be exactly these three, and no window call may happen off the UI thread.
  EXPECT_EQ(windows.events(),
            (std::vector<std::string>{"show expo", "focus expo", "create orders"}));
  EXPECT_FALSE(windows.called_off_ui_thread());
}

// Twenty jobs are queued, and then the scheduler is destroyed (it is declared last in the inner
// scope, so it goes first). Every job must still be answered, in order, with success and reach the
// printer; the reply log and printer outlive the scope so the results can be checked.
TEST(ProgramCommandsLifetime, DestroyingTheSchedulerAnswersEverythingQueued) {
  ReplyLog replies;
  FakePrinter printer;
  {
    WindowHostDouble windows;
    TaskPool tasks;
    hub::Hub hub;
    ProgramCommands program(hub, windows);
    calls::CommandRegistry registry;
    program.register_in(registry);
    calls::CommandScheduler scheduler(tasks);
    for (int i = 0; i < 20; ++i) {
      const std::string payload = R"({"printerIp":"127.0.0.1","data":[)" + std::to_string(i) +
                                  R"(],"port":)" + std::to_string(printer.port()) + "}";
      ASSERT_TRUE(submit(registry, scheduler, "print_raw_lan", Payload{json::parse(payload)},
                         replies.reply(std::to_string(i))));
    }
  }
  const auto entries = replies.now();
  ASSERT_EQ(entries.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(entries[i].tag, std::to_string(i));
    EXPECT_EQ(entries[i].answer, "= null");
  }
  const auto jobs = printer.jobs(20);
  ASSERT_TRUE(jobs);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(jobs->at(i), Bytes{static_cast<std::uint8_t>(i)});
}

}  // namespace
}  // namespace tovira::commands
