#include "shell/command_router.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tovira::shell {
namespace {

using config::ContentKind;

class TestWindow : public CallingWindow {
 public:
  TestWindow(std::string label, std::string title)
      : label_(std::move(label)), title_(std::move(title)) {}
  std::string_view label() const override { return label_; }
  std::string title() const override { return title_; }

 private:
  std::string label_;
  std::string title_;
};

// Stands in for a command handler that knows a fixed set of names and answers
// each call with its own name, so a test sees where a call went.
struct RecordingHandler {
  std::vector<std::string> known;
  std::vector<std::string> seen;

  CommandRouter::Handler handler() {
    return [this](std::string_view name, commands::Payload, CommandRouter::Reply reply) {
      seen.emplace_back(name);
      if (std::find(known.begin(), known.end(), name) == known.end())
        return false;
      reply(JsonText{nlohmann::json(name).dump()});
      return true;
    };
  }
};

struct Routed {
  std::optional<Answer> answer;
  int replies = 0;
};

class CommandRouterTest : public testing::Test {
 protected:
  Routed route(std::string_view name, const TestWindow& window, ContentKind content) {
    Routed routed;
    router_.route(name, nlohmann::json::object(), window, content, [&](Answer answer) {
      ++routed.replies;
      routed.answer.emplace(std::move(answer));
    });
    return routed;
  }

  config::PermissionTable table_ = config::build_permission_table();
  RecordingHandler program_{{"print_raw_lan", "check_desktop_auth_session"}, {}};
  RecordingHandler sql_{{"load", "select", "close", "execute"}, {}};
  CommandRouter router_{table_, program_.handler(), sql_.handler()};
  TestWindow main_{"main", "Tovira KDS \xE2\x80\x94 Kitchen Display System"};
  TestWindow orders_{"orders", "Orders \"today\""};
};

TEST_F(CommandRouterTest, AnswersEachCallOnceWithTheRightDestinationOrText) {
  const struct {
    const char* name;
    const TestWindow* window;
    ContentKind content;
    bool ok;
    std::string text;  // JSON value or error text
  } cases[] = {
      {"print_raw_lan", &main_, ContentKind::Local, true, "\"print_raw_lan\""},
      {"print_raw_lan", &orders_, ContentKind::Local, true, "\"print_raw_lan\""},
      {"print_raw_lan", &main_, ContentKind::Remote, false,
       "Command print_raw_lan not allowed by ACL"},
      {"Print_raw_lan", &main_, ContentKind::Local, false, "Command Print_raw_lan not found"},
      {"load_shared_session", &orders_, ContentKind::Local, false,
       "Command load_shared_session not found"},
      {"plugin:sql|load", &main_, ContentKind::Local, true, "\"load\""},
      {"plugin:sql|select", &main_, ContentKind::Local, true, "\"select\""},
      {"plugin:sql|execute", &main_, ContentKind::Local, false,
       "Command plugin:sql|execute not allowed by ACL"},
      {"plugin:sql|load", &orders_, ContentKind::Local, false,
       "Command plugin:sql|load not allowed by ACL"},
      {"plugin:sql|load", &main_, ContentKind::Remote, false,
       "Command plugin:sql|load not allowed by ACL"},
      {"plugin:window|title", &main_, ContentKind::Local, true,
       "\"Tovira KDS \xE2\x80\x94 Kitchen Display System\""},
      {"plugin:window|title", &orders_, ContentKind::Local, false,
       "Command plugin:window|title not allowed by ACL"},
      {"plugin:window|set_title", &main_, ContentKind::Local, false,
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:app|version", &main_, ContentKind::Local, true, "\"1.0.0\""},
      {"plugin:app|name", &main_, ContentKind::Local, true, "\"Tovira KDS\""},
      // Granted, but this shell has no implementation of it.
      {"plugin:menu|new", &main_, ContentKind::Local, false, "Command plugin:menu|new not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + std::string(c.window->label()));
    const auto routed = route(c.name, *c.window, c.content);
    ASSERT_EQ(routed.replies, 1);
    ASSERT_EQ(routed.answer->ok(), c.ok);
    EXPECT_EQ(c.ok ? routed.answer->value().text : routed.answer->error(), c.text);
  }
}

TEST_F(CommandRouterTest, RefusedCallsNeverReachAHandler) {
  route("plugin:sql|execute", main_, ContentKind::Local);
  route("print_raw_lan", main_, ContentKind::Remote);
  route("plugin:sql|load", orders_, ContentKind::Local);
  EXPECT_TRUE(program_.seen.empty());
  EXPECT_TRUE(sql_.seen.empty());
}

TEST_F(CommandRouterTest, SqlGroupReceivesTheBareCommandName) {
  route("plugin:sql|close", main_, ContentKind::Local);
  EXPECT_EQ(sql_.seen, std::vector<std::string>{"close"});
  EXPECT_TRUE(program_.seen.empty());
}

TEST_F(CommandRouterTest, TitleWithQuotesStaysValidJson) {
  TestWindow main{"main", "Orders \"today\"\n"};
  const auto routed = route("plugin:window|title", main, ContentKind::Local);
  ASSERT_TRUE(routed.answer->ok());
  EXPECT_EQ(nlohmann::json::parse(routed.answer->value().text), "Orders \"today\"\n");
}

}  // namespace
}  // namespace tovira::shell
