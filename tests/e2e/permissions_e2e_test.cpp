// Which pages may call which commands: the main window, another path of the
// application origin, a secondary window, foreign origins, and frames of the
// application origin, of another origin and sandboxed.
#include <gtest/gtest.h>

#include "commands/fake_printer.hpp"
#include "e2e/support/shell_fixture.hpp"

namespace tovira::e2e {
namespace {

using commands::testing::Bytes;
using commands::testing::FakePrinter;

constexpr auto kLoadTimeout = std::chrono::seconds(60);

// Builds the exact rejection text the shell gives for a refused command. For example,
// refused("plugin:app|exit") gives "Command plugin:app|exit not allowed by ACL". Every refusal
// check in this file compares against it character for character.
std::string refused(const std::string& command) {
  return "Command " + command + " not allowed by ACL";
}

std::string print_args(const FakePrinter& printer, int byte) {
  return R"({"printerIp":"127.0.0.1","port":)" + std::to_string(printer.port()) + R"(,"data":[)" +
         std::to_string(byte) + "]}";
}

// gtest builds a new fixture for each test, so printer_ is fresh every time and jobs(1) sees only
// that test's jobs. The helpers below open windows and frames from the main window and wait until
// the page is requested from a test site.
class PermissionsE2eTest : public ShellTest {
 protected:
  // Opens a window on `url` from the main window and waits for its page.
  void open_window(const std::string& label, const std::string& url, TestSite& site,
                   const std::string& path) {
    // The label is used as both label and title, and it is pasted into the JSON unquoted, so
    // labels must not contain quotes. The command resolves to null before the new page has loaded.
    expect_outcome(call("open_secondary_window", R"({"label":")" + label + R"(","title":")" +
                                                     label + R"(","url":)" + js(url) + "}"),
                   Expected::resolves(nullptr));
    // The window's page loads after the command has resolved, so readiness is judged by the test
    // site recording a request for `path`.
    ASSERT_TRUE(site.wait_loads(path, 1, kLoadTimeout)) << url << " never loaded";
  }

  // Adds a frame showing `src` (with `attributes`) to the main window's page and
  // waits for it to load.
  void add_frame(TestSite& site, const std::string& src, const std::string& path,
                 const std::string& attributes = "") {
    // The iframe tag is spliced into a single-quoted JavaScript string, so `src` and `attributes`
    // must not contain single quotes.
    run("const holder = document.createElement('div');\n"
        "holder.innerHTML = '<iframe " +
        attributes + " src=\"" + src +
        "\"></iframe>';\n"
        "document.body.append(holder);\n"
        "return true;");
    // Readiness is the request for `path` reaching the site that serves the frame. For a
    // cross-origin frame that is the other port's site, not the application site.
    ASSERT_TRUE(site.wait_loads(path, 1, kLoadTimeout)) << src << " never loaded in a frame";
    // The bridge is present even in foreign and sandboxed frames. Later refusals therefore come
    // from the shell's permission check, not from a page that has no way to call.
    EXPECT_TRUE(site.loads(path).back().has_bridge);
  }

  FakePrinter printer_;
};

// Only the granted groups answer the main window. The title call is repeated at the end to show
// that a run of refusals leaves the command channel working.
TEST_F(PermissionsE2eTest, MainWindowMayCallTheGrantedGroupCommandsOnly) {
  expect_cases({
      {{"plugin:window|title", "{}"}, Expected::resolves(kMainTitle)},
      {{"plugin:sql|execute", R"({"db":"sqlite:x.db","query":"SELECT 1","values":[]})"},
       Expected::rejects(refused("plugin:sql|execute"))},
      {{"plugin:window|set_title", R"({"value":"hijacked"})"},
       Expected::rejects(refused("plugin:window|set_title"))},
      {{"plugin:window|close", "{}"}, Expected::rejects(refused("plugin:window|close"))},
      {{"plugin:webview|create_webview_window", "{}"},
       Expected::rejects(refused("plugin:webview|create_webview_window"))},
      {{"plugin:app|exit", "{}"}, Expected::rejects(refused("plugin:app|exit"))},
      {{"plugin:log|log", R"({"message":"x"})"}, Expected::rejects(refused("plugin:log|log"))},
      {{"plugin:nothing|here", "{}"}, Expected::rejects(refused("plugin:nothing|here"))},
      {{"plugin:window|title", "{}"}, Expected::resolves(kMainTitle)},
  });
  // Exit and close are among the refused commands. A shell that is still running shows that
  // neither one took effect.
  EXPECT_TRUE(shell_->running()) << "a refused command closed the program";
}

TEST_F(PermissionsE2eTest, AnotherPathOfTheApplicationOriginKeepsEveryGrant) {
  // The navigation is delayed so this script's own result is reported before the page unloads.
  run("setTimeout(() => location.assign('/elsewhere?from=kds'), 100); return true;");
  ASSERT_TRUE(app_site_->wait_loads("/elsewhere", 1, kLoadTimeout));
  // Grants follow the origin, not the path. The page at /elsewhere gets the main window's title
  // and may print, while sql stays refused just as it is for /kds.
  expect_cases(
      {
          {{"plugin:window|title", "{}"}, Expected::resolves(kMainTitle)},
          {{"plugin:sql|execute", R"({"db":"sqlite:x.db","query":"SELECT 1","values":[]})"},
           Expected::rejects(refused("plugin:sql|execute"))},
          {{"print_raw_lan", print_args(printer_, 9)}, Expected::resolves(nullptr)},
      },
      "/elsewhere");
  // The first job carrying byte 9 shows that the print from /elsewhere reached the printer. An
  // empty result means no job arrived.
  const auto jobs = printer_.jobs(1);
  ASSERT_TRUE(jobs.has_value());
  EXPECT_EQ(jobs->front(), Bytes{9});
}

TEST_F(PermissionsE2eTest, SecondaryWindowMayCallOwnCommandsButNoGroup) {
  // The secondary window is served by the application site, so it has the application origin but
  // not the main window's label.
  open_window("second", "/second", *app_site_, "/second");
  // The shell's own commands resolve here, but every plugin group is refused, including read-only
  // ones such as title, path join and app name.
  expect_cases(
      {
          {{"print_raw_lan", print_args(printer_, 2)}, Expected::resolves(nullptr)},
          {{"check_desktop_auth_session", "{}"}, Expected::resolves(nullptr)},
          {{"plugin:sql|load", R"({"db":"sqlite:second.db"})"},
           Expected::rejects(refused("plugin:sql|load"))},
          {{"plugin:window|title", "{}"}, Expected::rejects(refused("plugin:window|title"))},
          {{"plugin:path|join", R"({"paths":["a"]})"},
           Expected::rejects(refused("plugin:path|join"))},
          {{"plugin:event|listen", R"({"event":"x","handler":1})"},
           Expected::rejects(refused("plugin:event|listen"))},
          {{"plugin:event|emit", R"({"event":"x"})"},
           Expected::rejects(refused("plugin:event|emit"))},
          {{"plugin:app|name", "{}"}, Expected::rejects(refused("plugin:app|name"))},
          {{"plugin:webview|get_all_webviews", "{}"},
           Expected::rejects(refused("plugin:webview|get_all_webviews"))},
      },
      "/second");
  const auto jobs = printer_.jobs(1);
  ASSERT_TRUE(jobs.has_value());
  EXPECT_EQ(jobs->front(), Bytes{2});
  // sql|load was refused before it did anything, so no second.db exists under the application's
  // config directory.
  EXPECT_FALSE(std::filesystem::exists(home_.config_dir() / "app.tovira.kds" / "second.db"));
}

// `name` labels the trace, `port` picks which test site records the load, and `url` is the
// absolute address opened.
struct ForeignPage {
  const char* name;
  std::uint16_t port;
  const char* url;
};

// Another port, and another host name for the same address, are both foreign.
const ForeignPage kForeignPages[] = {
    {"other port", 3001, "http://127.0.0.1:3001/foreign"},
    {"other host name", 3000, "http://localhost:3000/foreign"},
};

TEST_F(PermissionsE2eTest, ForeignOriginPagesMayCallNothing) {
  // The site on port 3001 lives only for this test. The assertion fails if something else already
  // holds the port.
  TestSite other_port(3001);
  ASSERT_TRUE(other_port.listening()) << "127.0.0.1:3001 is taken";
  // The counter keeps window labels distinct across the loop: "foreign-1", then "foreign-2".
  int label = 0;
  for (const auto& page : kForeignPages) {
    SCOPED_TRACE(page.name);
    // localhost:3000 reaches the same server as the application site, so only port 3001 needs the
    // extra site, even though both count as foreign origins.
    TestSite& site = page.port == 3001 ? other_port : *app_site_;
    open_window("foreign-" + std::to_string(++label), page.url, site, "/foreign");
    const auto loads = site.loads("/foreign");
    ASSERT_FALSE(loads.empty());
    // An absolute address must be opened as given, not rebased onto the application origin.
    EXPECT_EQ(loads.back().href, page.url) << "an absolute address loads unchanged";
    EXPECT_TRUE(loads.back().has_bridge);
    // All five calls run in one script on the foreign page, and the outcomes come back in the
    // order the calls are listed.
    const auto outcomes = calls_on(site, "/foreign",
                                   {
                                       {"print_raw_lan", print_args(printer_, 66)},
                                       {"plugin:sql|load", R"({"db":"sqlite:foreign.db"})"},
                                       {"get_embedded_hub_status", "{}"},
                                       {"check_desktop_auth_session", "{}"},
                                       {"open_external_url", R"({"url":"https://example.test/"})"},
                                   });
    // Even the shell's own commands are refused, and each error names the command that was called.
    expect_outcome(outcomes[0], Expected::rejects(refused("print_raw_lan")));
    expect_outcome(outcomes[1], Expected::rejects(refused("plugin:sql|load")));
    expect_outcome(outcomes[2], Expected::rejects(refused("get_embedded_hub_status")));
    expect_outcome(outcomes[3], Expected::rejects(refused("check_desktop_auth_session")));
    expect_outcome(outcomes[4], Expected::rejects(refused("open_external_url")));
  }
  // Nothing reached the printer or the opener from there: the first job is the main window's.
  expect_outcome(call("print_raw_lan", print_args(printer_, 1)), Expected::resolves(nullptr));
  // Byte 1 is the first job, so none of the byte-66 prints sent from foreign pages reached the
  // printer.
  const auto jobs = printer_.jobs(1);
  ASSERT_TRUE(jobs.has_value());
  EXPECT_EQ(jobs->front(), Bytes{1});
  // open_external_url was refused on both pages, so the system opener was never started.
  EXPECT_TRUE(home_.opener_calls().empty());
  EXPECT_FALSE(std::filesystem::exists(home_.config_dir() / "app.tovira.kds" / "foreign.db"));
}

TEST_F(PermissionsE2eTest, SameOriginFrameInTheMainWindowKeepsItsGrants) {
  // A frame from the application origin inside the main window is judged as the main window.
  add_frame(*app_site_, "/inner", "/inner");
  const auto outcomes =
      calls_on(*app_site_, "/inner",
               {
                   {"plugin:window|title", "{}"},
                   {"print_raw_lan", print_args(printer_, 4)},
                   {"plugin:sql|execute", R"({"db":"sqlite:x.db","query":"SELECT 1","values":[]})"},
               });
  // The title is the main window's, because the frame belongs to that window.
  expect_outcome(outcomes[0], Expected::resolves(kMainTitle));
  expect_outcome(outcomes[1], Expected::resolves(nullptr));
  // A same-origin frame gains nothing beyond the main window's grants: sql stays refused.
  expect_outcome(outcomes[2], Expected::rejects(refused("plugin:sql|execute")));
  const auto jobs = printer_.jobs(1);
  ASSERT_TRUE(jobs.has_value());
  EXPECT_EQ(jobs->front(), Bytes{4});
}

// `path` is where the site records the frame's load, and `attributes` is copied into the iframe
// tag, for example the sandbox flag.
struct ForeignFrame {
  const char* name;
  std::uint16_t port;
  const char* src;
  const char* path;
  const char* attributes;
};

// Another origin, and a sandboxed frame of the application's own address
// (its origin is opaque).
const ForeignFrame kForeignFrames[] = {
    {"cross-origin frame", 3001, "http://127.0.0.1:3001/frame", "/frame", ""},
    {"sandboxed frame", 3000, "/sandboxed", "/sandboxed", "sandbox=\"allow-scripts\""},
};

// Both frames are added to the same main page one after the other, so the sandboxed frame is
// tested with the cross-origin frame still present.
TEST_F(PermissionsE2eTest, ForeignFramesInTheMainWindowMayCallNothing) {
  TestSite other_port(3001);
  ASSERT_TRUE(other_port.listening()) << "127.0.0.1:3001 is taken";
  for (const auto& frame : kForeignFrames) {
    SCOPED_TRACE(frame.name);
    TestSite& site = frame.port == 3001 ? other_port : *app_site_;
    add_frame(site, frame.src, frame.path, frame.attributes);
    // The names are kept in one vector so the check loop can pair each outcome by index with the
    // rejection text it expects.
    const std::vector<std::string> names{"print_raw_lan",       "plugin:sql|select",
                                         "open_external_url",   "plugin:window|title",
                                         "plugin:event|listen", "plugin:path|join"};
    const auto outcomes =
        calls_on(site, frame.path,
                 {
                     {names[0], print_args(printer_, 66)},
                     {names[1], R"({"db":"sqlite:x.db","query":"SELECT 1","values":[]})"},
                     {names[2], R"({"url":"https://example.test/"})"},
                     {names[3], "{}"},
                     {names[4], R"({"event":"kitchen:order","handler":1})"},
                     {names[5], R"({"paths":["a"]})"},
                 });
    // Every call is refused, both shell commands and plugin groups. The trace shows the outcome
    // that failed.
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i] + ": " + outcomes[i].dump());
      expect_outcome(outcomes[i], Expected::rejects(refused(names[i])));
    }
  }
  // After both frames, a print from the main window itself succeeds and is the first job, so no
  // byte-66 job came before it.
  expect_outcome(call("print_raw_lan", print_args(printer_, 1)), Expected::resolves(nullptr));
  const auto jobs = printer_.jobs(1);
  ASSERT_TRUE(jobs.has_value());
  EXPECT_EQ(jobs->front(), Bytes{1});
  EXPECT_TRUE(home_.opener_calls().empty());
}

}  // namespace
}  // namespace tovira::e2e
