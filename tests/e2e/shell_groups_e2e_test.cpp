// The shell's own command groups from the main window, checked against what
// the X server, the environment and the event channel show.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "e2e/support/processes.hpp"
#include "e2e/support/shell_fixture.hpp"
#include "e2e/support/x_window.hpp"
#include "testing/scoped_environment.hpp"

namespace tovira::e2e {
namespace {

using namespace std::chrono_literals;

// The shell started by the base fixture is used as it is, with only the main window open.
class ShellGroupsE2eTest : public ShellTest {};

// What the shell reports about the window is checked against the geometry the X server gives for
// the window titled kMainTitle.
TEST_F(ShellGroupsE2eTest, WindowQueriesMatchTheXServer) {
  const auto window = find_window(kMainTitle, 60s);
  ASSERT_TRUE(window.has_value());
  // The one size value serves for inner size, outer size and webview size, and the position for
  // both inner and outer position.
  const auto size = Json{{"width", window->width}, {"height", window->height}};
  const auto position = Json{{"x", window->x}, {"y", window->y}};
  // The monitor must cover exactly the X screen. With one screen at the origin and scale 1, that
  // gives size = screen size and position (0, 0).
  const Json screen_size = {{"width", window->screen_width}, {"height", window->screen_height}};
  // The monitor is fetched once so later cases can compare with it. available_monitors must be
  // exactly this one, and the point (10, 20) lies on it.
  const auto monitor = call("plugin:window|current_monitor");
  ASSERT_TRUE(monitor.value("ok", false)) << monitor.dump();
  EXPECT_EQ(monitor["value"]["size"], screen_size);
  EXPECT_EQ(monitor["value"]["position"], (Json{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(monitor["value"]["scaleFactor"], 1);
  // The point (-5000, -5000) lies on no monitor and resolves to null. "10" given as a string for x
  // fails argument parsing with a message naming both the argument and the command.
  expect_cases({
      {{"plugin:window|title", "{}"}, Expected::resolves(kMainTitle)},
      {{"plugin:window|title", R"({"label":"main"})"}, Expected::resolves(kMainTitle)},
      {{"plugin:window|inner_size", "{}"}, Expected::resolves(size)},
      {{"plugin:window|inner_position", "{}"}, Expected::resolves(position)},
      // No window manager draws frames here: the frame is the client area.
      {{"plugin:window|outer_size", "{}"}, Expected::resolves(size)},
      {{"plugin:window|outer_position", "{}"}, Expected::resolves(position)},
      {{"plugin:window|scale_factor", "{}"}, Expected::resolves(1)},
      {{"plugin:window|is_visible", "{}"}, Expected::resolves(true)},
      {{"plugin:window|is_enabled", "{}"}, Expected::resolves(true)},
      {{"plugin:window|is_resizable", "{}"}, Expected::resolves(true)},
      {{"plugin:window|is_maximizable", "{}"}, Expected::resolves(true)},
      {{"plugin:window|is_minimizable", "{}"}, Expected::resolves(true)},
      {{"plugin:window|is_closable", "{}"}, Expected::resolves(true)},
      {{"plugin:window|is_decorated", "{}"}, Expected::resolves(true)},
      {{"plugin:window|is_maximized", "{}"}, Expected::resolves(false)},
      {{"plugin:window|is_minimized", "{}"}, Expected::resolves(false)},
      {{"plugin:window|is_fullscreen", "{}"}, Expected::resolves(false)},
      {{"plugin:window|is_always_on_top", "{}"}, Expected::resolves(false)},
      {{"plugin:window|get_all_windows", "{}"}, Expected::resolves(Json::array({"main"}))},
      {{"plugin:window|available_monitors", "{}"},
       Expected::resolves(Json::array({monitor["value"]}))},
      {{"plugin:window|monitor_from_point", R"({"x":10,"y":20})"},
       Expected::resolves(monitor["value"])},
      {{"plugin:window|monitor_from_point", R"({"x":-5000,"y":-5000})"},
       Expected::resolves(nullptr)},
      {{"plugin:window|internal_toggle_maximize", "{}"}, Expected::resolves(nullptr)},
      {{"plugin:window|activity_name", "{}"}, Expected::rejects("not supported on this platform")},
      {{"plugin:window|scene_identifier", "{}"},
       Expected::rejects("not supported on this platform")},
      {{"plugin:window|inner_size", R"({"label":"nowhere"})"},
       Expected::rejects("window \"nowhere\" not found")},
      {{"plugin:window|monitor_from_point", R"({"x":"10","y":20})"},
       Expected::rejects_starting("invalid args `x` for command `monitor_from_point`: ")},
      {{"plugin:webview|get_all_webviews", "{}"},
       Expected::resolves(Json::array({Json{{"label", "main"}, {"windowLabel", "main"}}}))},
      {{"plugin:webview|webview_size", "{}"}, Expected::resolves(size)},
      {{"plugin:webview|webview_position", "{}"}, Expected::resolves(Json{{"x", 0}, {"y", 0}})},
      {{"plugin:webview|internal_toggle_devtools", "{}"}, Expected::resolves(nullptr)},
      {{"plugin:app|name", "{}"}, Expected::resolves("Tovira KDS")},
      {{"plugin:app|version", "{}"}, Expected::resolves("1.0.0")},
      {{"plugin:app|identifier", "{}"}, Expected::resolves("app.tovira.kds")},
      {{"plugin:app|bundle_type", "{}"}, Expected::resolves(nullptr)},
      {{"plugin:app|supports_multiple_windows", "{}"}, Expected::resolves(true)},
  });
  // Theme and cursor position depend on the environment, so only their kind is checked.
  const auto theme = call("plugin:window|theme");
  ASSERT_TRUE(theme.value("ok", false));
  EXPECT_TRUE(theme["value"] == "light" || theme["value"] == "dark") << theme.dump();
  const auto cursor = call("plugin:window|cursor_position");
  ASSERT_TRUE(cursor.value("ok", false));
  EXPECT_TRUE(cursor["value"]["x"].is_number_integer() && cursor["value"]["y"].is_number_integer());
}

// Turning autostart off keeps the base SetUp from starting the program. The XDG variables are set
// first, then start_shell, so the program inherits them. Starting it earlier would give it the
// test runner's own directories.
class PathGroupE2eTest : public ShellTest {
 protected:
  void SetUp() override {
    autostart_ = false;
    ShellTest::SetUp();
    // The variables are held in optionals because their values need home_.root(), which exists
    // only after the base SetUp has run.
    data_.emplace("XDG_DATA_HOME", (home_.root() / "share").string());
    cache_.emplace("XDG_CACHE_HOME", (home_.root() / "cache").string());
    start_shell();
  }
  std::optional<test_support::ScopedEnv> data_;
  std::optional<test_support::ScopedEnv> cache_;
};

// Expected paths are built from the fixture's home root. appConfig falls under root/config,
// appData under XDG_DATA_HOME plus the identifier plus the given path, and appCache under
// XDG_CACHE_HOME.
TEST_F(PathGroupE2eTest, DirectoriesComeFromTheEnvironmentOfTheProgram) {
  const std::string root = home_.root().string();
  // join resolves "..": /srv + kds + ../orders gives /srv/orders. basename also strips the given
  // extension, so board.html becomes board.
  expect_cases({
      {{"plugin:path|resolve_directory", R"({"directory":"home"})"}, Expected::resolves(root)},
      {{"plugin:path|resolve_directory", R"({"directory":"appConfig"})"},
       Expected::resolves(root + "/config/app.tovira.kds")},
      {{"plugin:path|resolve_directory", R"({"directory":"appData","path":"orders/today.db"})"},
       Expected::resolves(root + "/share/app.tovira.kds/orders/today.db")},
      {{"plugin:path|resolve_directory", R"({"directory":"appCache"})"},
       Expected::resolves(root + "/cache/app.tovira.kds")},
      {{"plugin:path|resolve_directory", R"({"directory":"foo"})"},
       Expected::rejects("unknown directory \"foo\"")},
      {{"plugin:path|join", R"({"paths":["/srv","kds","../orders"]})"},
       Expected::resolves("/srv/orders")},
      {{"plugin:path|basename", R"({"path":"/srv/kds/board.html","ext":".html"})"},
       Expected::resolves("board")},
      {{"plugin:path|is_absolute", R"({"path":"kds"})"}, Expected::resolves(false)},
  });
}

// Listeners in the main window's page: a handler that keeps what it gets.
const char* const kRecorder =
    "window.heard = window.heard || {};\n"
    "const keep = (name) => window.__TOVIRA_IPC__.transformCallback((m) => {\n"
    "  (window.heard[name] = window.heard[name] || []).push(m); });\n";

TEST_F(ShellGroupsE2eTest, EventsReachTheRightListenersInOrder) {
  // Three listeners are registered: an untargeted one and one targeted at "expo" on kitchen:order,
  // plus one on window:resized. The script returns the three call results in that order.
  const auto ids =
      run(std::string(kRecorder) +
          "return [await call('plugin:event|listen', {event: 'kitchen:order', handler: "
          "keep('all')}),\n"
          "        await call('plugin:event|listen', {event: 'kitchen:order', target: "
          "'expo', handler: keep('expo')}),\n"
          "        await call('plugin:event|listen', {event: 'window:resized', "
          "handler: keep('resized')})];");
  ASSERT_EQ(ids.size(), 3u) << ids.dump();
  for (const auto& id : ids)
    ASSERT_TRUE(id.value("ok", false)) << id.dump();
  // The id returned for the first listener is the id that each message delivered to it carries.
  const int all_id = ids[0]["value"];

  // emit_to reaches a window that is there.
  expect_outcome(call("open_secondary_window", R"({"label":"expo","title":"Expo","url":"/expo"})"),
                 Expected::resolves(nullptr));
  // Twenty emits to everyone, then one to the window labelled "expo" alone.
  run("for (let n = 1; n <= 20; ++n) await call('plugin:event|emit', {event: 'kitchen:order', "
      "payload: {n}});\n"
      "await call('plugin:event|emit_to', {target: 'expo', event: 'kitchen:order', payload: "
      "'to expo'});");
  // The wait is up to 100 × 50 ms = 5 s for the expo listener's 21 messages, then 200 ms more so a
  // late stray message would still be recorded.
  const auto heard = run(
      "for (let i = 0; i < 100 && (window.heard.expo || []).length < 21; ++i) await sleep(50);\n"
      "await sleep(200);\nreturn window.heard;");
  // The untargeted listener hears the 20 broadcasts but not the emit_to, which is aimed at "expo"
  // alone.
  ASSERT_EQ(heard["all"].size(), 20u) << heard.dump();
  for (int n = 1; n <= 20; ++n) {
    // The broadcasts arrive in the order they were sent: message n - 1 carries payload n, for n =
    // 1 to 20.
    EXPECT_EQ(heard["all"][n - 1],
              (Json{{"event", "kitchen:order"}, {"id", all_id}, {"payload", {{"n", n}}}}));
  }
  // The listener for "expo" hears what is emitted to everyone and what is
  // emitted to "expo"; the one for this window did not hear the latter.
  ASSERT_EQ(heard["expo"].size(), 21u) << heard.dump();
  // Message 21 to the expo listener is the emit_to, after all 20 broadcasts.
  EXPECT_EQ(heard["expo"][20]["payload"], "to expo");

  // Nothing after unlisten.
  run("await call('plugin:event|unlisten', {event: 'kitchen:order', eventId: " +
      std::to_string(all_id) +
      "});\nawait call('plugin:event|emit', {event: 'kitchen:order', payload: 'late'});");
  // 500 ms after the "late" emit, the count is still 20, so the unlisten took effect.
  const auto after = run("await sleep(500);\nreturn (window.heard.all || []).length;");
  EXPECT_EQ(after, 20);

  // The shell's own events: a resize of the window.
  const auto window = find_window(kMainTitle, 60s);
  ASSERT_TRUE(window.has_value());
  // The window is resized through X, not through the shell, so the event must come from the shell
  // watching the window itself.
  ASSERT_TRUE(resize_window(window->id, 1100, 900));
  const auto resized =
      run("for (let i = 0; i < 100 && !(window.heard.resized || []).length; ++i) await sleep(50);\n"
          "return window.heard.resized || [];");
  ASSERT_FALSE(resized.empty()) << "no window:resized";
  // Only the last event is checked, because a resize may produce intermediate sizes before it
  // settles on 1100 × 900.
  EXPECT_EQ(resized.back()["payload"], (Json{{"width", 1100}, {"height", 900}}));

  // Application events: a listener made and removed again.
  const auto app_listener = run(
      "const id = await call('plugin:app|register_listener', {event: 'quit-requested', handler: "
      "window.__TOVIRA_IPC__.transformCallback(() => {})});\n"
      "return [id, await call('plugin:app|remove_listener', {event: 'quit-requested', id: "
      "id.value})];");
  // register_listener answers with an integer id, and remove_listener with that id resolves to
  // null.
  ASSERT_EQ(app_listener.size(), 2u) << app_listener.dump();
  EXPECT_TRUE(app_listener[0]["value"].is_number_integer()) << app_listener.dump();
  EXPECT_EQ(app_listener[1], (Json{{"ok", true}, {"value", nullptr}})) << app_listener.dump();

  // Each malformed call is refused with its own message: a bad event name, an unknown target
  // window, and a listen without a handler.
  expect_cases({
      {{"plugin:event|emit", R"({"event":"bad name!"})"},
       Expected::rejects_starting("invalid event name ")},
      {{"plugin:event|emit_to", R"({"target":"nowhere","event":"kitchen:order"})"},
       Expected::rejects("window \"nowhere\" not found")},
      {{"plugin:event|listen", R"({"event":"x"})"},
       Expected::rejects(
           "invalid args `handler` for command `listen`: command listen missing required key "
           "handler")},
  });
}

TEST_F(ShellGroupsE2eTest, ListenersGoAwayWithTheirPage) {
  // This listener belongs to the first document, which the reload below replaces.
  run(std::string(kRecorder) +
      "await call('plugin:event|listen', {event: 'kitchen:order', handler: keep('all')});");
  // The page reloads: a new document with no listeners of its own.
  // Later than the report of this script, which the reload would otherwise cut off.
  run("setTimeout(() => location.reload(), 500); return null;");
  // The second load of /kds is the reload.
  ASSERT_TRUE(app_site_->wait_loads("/kds", 2, 60s));
  // The new document listens only for kitchen:other but emits both events. Each emit is answered
  // before the next is sent.
  run(std::string(kRecorder) +
      "await call('plugin:event|listen', {event: 'kitchen:other', handler: keep('other')});\n"
      "await call('plugin:event|emit', {event: 'kitchen:order', payload: 1});\n"
      "await call('plugin:event|emit', {event: 'kitchen:other', payload: 2});");
  // The script waits until the kitchen:other message arrives, then 200 ms more, so a kitchen:order
  // message sent earlier would have been recorded by then.
  const auto heard =
      run("for (let i = 0; i < 100 && !window.heard.other; ++i) await sleep(50);\n"
          "await sleep(200);\nreturn window.heard;");
  // kRecorder runs again in the new document and keeps window.heard from the old one only if the
  // window object survived the reload. Either way, "all" must not appear.
  EXPECT_FALSE(heard.contains("all")) << heard.dump();
  ASSERT_TRUE(heard.contains("other")) << heard.dump();
  EXPECT_EQ(heard["other"].size(), 1u);
}

TEST_F(ShellGroupsE2eTest, EventsReachOnlyTheDocumentThatListened) {
  // The top document records every event message that reaches its window at
  // all, whichever handler it names.
  const auto top_handler =
      run(std::string(kRecorder) +
          "window.seen = [];\n"
          "window.addEventListener('tovira-event', (e) => window.seen.push(e.detail));\n"
          "const handler = keep('top');\n"
          "await call('plugin:event|listen', {event: 'outer', handler});\n"
          "return handler;");
  // The frame comes from the application origin, so it has the bridge and can register its own
  // listeners.
  run("document.body.insertAdjacentHTML('beforeend', '<iframe src=\"/inner\"></iframe>');\n"
      "return true;");
  ASSERT_TRUE(app_site_->wait_loads("/inner", 1, 60s));
  // The frame numbers its handlers from 1 as the top document did.
  const auto inner_handler =
      run_on(*app_site_, "/inner",
             std::string(kRecorder) +
                 "const handler = keep('inner');\n"
                 "await call('plugin:event|listen', {event: 'inner-only', handler});\n"
                 "await call('plugin:event|listen', {event: 'later', handler: keep('old')});\n"
                 "await call('plugin:event|emit', {event: 'inner-only', payload: 'secret'});\n"
                 "for (let i = 0; i < 100 && !window.heard.inner; ++i) await sleep(50);\n"
                 "return handler;");
  // Both documents number their handlers from 1. Handler numbers alone therefore cannot tell the
  // two documents apart, and delivery must also go by document.
  EXPECT_EQ(inner_handler, top_handler);
  const auto inner = run_on(*app_site_, "/inner", "return window.heard;");
  ASSERT_TRUE(inner.contains("inner")) << inner.dump();
  // The frame's own emit reaches its own listener.
  EXPECT_EQ(inner["inner"][0]["payload"], "secret");

  // The frame loads another document; the old one's listeners go with it
  // though the new one again names handler 1.
  run_on(*app_site_, "/inner", "setTimeout(() => location.reload(), 300); return null;");
  // The second load of /inner is the frame's new document.
  ASSERT_TRUE(app_site_->wait_loads("/inner", 2, 60s));
  // keep('new') takes a handler number but is never registered. Anything recorded under "new"
  // could only come from a listener of another document, such as the top document's handler with
  // the same number.
  run_on(*app_site_, "/inner",
         std::string(kRecorder) +
             "keep('new');\n"
             "await call('plugin:event|listen', {event: 'sentinel', handler: keep('sentinel')});\n"
             "return null;");
  // The top document emits three events: one the frame's old document listened for, one the new
  // document listens for, and one the top document itself listens for.
  run("await call('plugin:event|emit', {event: 'later', payload: 1});\n"
      "await call('plugin:event|emit', {event: 'sentinel', payload: 2});\n"
      "await call('plugin:event|emit', {event: 'outer', payload: 3});\n"
      "return null;");
  const auto reloaded =
      run_on(*app_site_, "/inner",
             "for (let i = 0; i < 100 && !window.heard.sentinel; ++i) await sleep(50);\n"
             "return window.heard;");
  // Hearing "sentinel" shows delivery to the new document works, so the missing "new" entry means
  // nothing leaked to it.
  EXPECT_TRUE(reloaded.contains("sentinel")) << reloaded.dump();
  EXPECT_FALSE(reloaded.contains("new")) << reloaded.dump();

  // window.seen holds every event message that reached the top window, whatever handler it names.
  // The checks below find none of the frame's own event or its payload in it.
  const auto top =
      run("for (let i = 0; i < 100 && !window.heard.top; ++i) await sleep(50);\n"
          "return {heard: window.heard, seen: window.seen.join('')};");
  ASSERT_TRUE(top["heard"].contains("top")) << top.dump();
  // The top document heard "outer" exactly once, even though the frame also uses the same handler
  // number.
  EXPECT_EQ(top["heard"]["top"].size(), 1u) << top.dump();
  EXPECT_EQ(top["heard"]["top"][0]["event"], "outer");
  EXPECT_EQ(top["seen"].get<std::string>().find("secret"), std::string::npos) << top.dump();
  EXPECT_EQ(top["seen"].get<std::string>().find("inner-only"), std::string::npos) << top.dump();
}

TEST_F(ShellGroupsE2eTest, AMegabytePayloadToTwoHundredListenersIsWrittenOnce) {
  // The highest peak memory among the shell's web processes, so a rise shows up in any of them.
  const auto web_peak = [&] {
    std::int64_t peak = 0;
    for (const pid_t pid : descendants_named(shell_->pid(), "WebKitWebProces"))
      peak = std::max(peak, peak_memory(pid));
    return peak;
  };
  // All 200 listeners share one counter, so window.got counts deliveries, not distinct handlers.
  run("window.got = 0;\n"
      "const count = () => { ++window.got; };\n"
      "for (let i = 0; i < 200; ++i)\n"
      "  await call('plugin:event|listen', {event: 'big', handler: "
      "window.__TOVIRA_IPC__.transformCallback(count)});\n"
      "return null;");
  // Peaks are taken after the listeners are registered, so only the emits count toward the limits
  // below.
  const auto ui_before = peak_memory(shell_->pid());
  const auto web_before = web_peak();
  // 1048000 x's become 1048002 bytes of JSON string, under the 1048576 limit. 1 << 20 x's become
  // 1048578 bytes with the two quotes, which is over the limit, so that emit is refused.
  const auto heard =
      run("const sent = await call('plugin:event|emit', {event: 'big', payload: "
          "'x'.repeat(1048000)});\n"
          "for (let i = 0; i < 200 && window.got < 200; ++i) await sleep(50);\n"
          "const refused = await call('plugin:event|emit', {event: 'big', payload: "
          "'x'.repeat(1 << 20)});\n"
          "return {sent, heard: window.got, refused};");
  EXPECT_EQ(heard["sent"], Json::parse(R"({"ok":true,"value":null})"));
  EXPECT_EQ(heard["heard"], 200);
  EXPECT_EQ(heard["refused"]["error"],
            "event payload too large: 1048578 bytes of JSON (at most 1048576)");
  // Once per listener, the payload took the UI process to a gigabyte.
  EXPECT_LT(peak_memory(shell_->pid()) - ui_before, std::int64_t{100} << 20);
  // The limits are 100 << 20 = 100 MiB of growth for the UI process and 200 MiB for the web
  // processes. Writing the 1 MB payload separately for each of the 200 listeners would far exceed
  // the UI limit.
  EXPECT_LT(web_peak() - web_before, std::int64_t{200} << 20);
}

}  // namespace
}  // namespace tovira::e2e
