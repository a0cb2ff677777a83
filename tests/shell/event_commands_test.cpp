#include "shell/event_commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calls/command_registry.hpp"
#include "shell/app_commands.hpp"
#include "shell/event_hub.hpp"
#include "shell/window_host_double.hpp"

namespace tovira::shell {
namespace {

using nlohmann::json;

// Keeps what one wait for events was answered with.
class KeptReply final : public ReplySink {
 public:
  explicit KeptReply(std::vector<std::string>& kept) : kept_(kept) {}
  void send(const std::string& text) override { kept_.push_back(text); }

 private:
  std::vector<std::string>& kept_;
};

// The event group over a hub and a double of the windows "main" and "expo";
// a document of "main" listens to "kitchen:order" for every target used here.
class EventCommandsTest : public ::testing::Test {
 protected:
  EventCommandsTest() {
    register_event_commands(registry_, events_, windows_);
    windows_.add_window("main");
    windows_.add_window("expo");
    for (const char* target : {"main", "expo", "gone", "#app"})
      (void)events_.listen(kPage, "kitchen:order", std::string(target), 1).value();
  }

  // Runs the row as the router would: "= " and the answer, or "! " and the error.
  std::string emit_to(const json& args) {
    const auto* row = registry_.find("plugin:event|emit_to");
    if (row == nullptr)
      return "no row";
    std::vector<std::string> replies;
    row->run(calls::Call{args, "main",
                         [&](Answer answer) {
                           replies.push_back(answer ? "= " + answer.value().text
                                                    : "! " + answer.error());
                         },
                         std::chrono::steady_clock::now(), std::string(kPage.document)});
    return replies.size() == 1 ? replies.front() : "replied " + std::to_string(replies.size());
  }

  // The messages that reached the listening document since the last look.
  std::vector<std::string> delivered() {
    std::vector<std::string> kept;
    events_.wait(kPage, std::make_unique<KeptReply>(kept));
    events_.forget_document(kPage);
    for (const char* target : {"main", "expo", "gone", "#app"})
      (void)events_.listen(kPage, "kitchen:order", std::string(target), 1).value();
    return kept;
  }

  static constexpr DocumentRef kPage{"main", "d0c"};
  testing::WindowHostDouble windows_;
  EventHub events_;
  calls::CommandRegistry registry_;
};

TEST_F(EventCommandsTest, EmitToReachesOnlyATargetThatIsThere) {
  windows_.close_window("expo");
  const struct {
    const char* args;
    std::string answer;
    bool delivered;
  } cases[] = {
      {R"({"target":"main","event":"kitchen:order","payload":1})", "= null", true},
      // The application target is no window; its listeners hear it all the same.
      {R"({"target":"#app","event":"kitchen:order"})", "= null", true},
      {R"({"target":"expo","event":"kitchen:order"})", R"(! window "expo" not found)", false},
      {R"({"target":"gone","event":"kitchen:order"})", R"(! window "gone" not found)", false},
      {R"({"target":"a\"b","event":"kitchen:order"})", R"(! window "a\"b" not found)", false},
      {R"({"target":"","event":"kitchen:order"})", R"(! window "" not found)", false},
      {R"({"target":"main","event":"bad name!"})",
       R"(! invalid event name "bad name!": use letters, digits and - / : _ only)", false},
      {R"({"event":"kitchen:order"})",
       "! invalid args `target` for command `emit_to`: command emit_to missing required key "
       "target",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(emit_to(json::parse(c.args)), c.answer);
    EXPECT_EQ(delivered().size(), c.delivered ? 1u : 0u);
  }
}

TEST_F(EventCommandsTest, AWindowOpenedLaterIsReachable) {
  EXPECT_EQ(emit_to({{"target", "gone"}, {"event", "kitchen:order"}}),
            R"(! window "gone" not found)");
  windows_.add_window("gone");
  EXPECT_EQ(emit_to({{"target", "gone"}, {"event", "kitchen:order"}}), "= null");
  const auto messages = delivered();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(json::parse(messages[0])[0]["event"], "kitchen:order");
}

}  // namespace
}  // namespace tovira::shell
