/*
 * Tests CommandRegistry lookups by exact name, its refusal of duplicate names, and answering().
 * answering() wraps a function that returns an Answer into a handler that replies exactly once,
 * and turns a thrown exception into an error reply.
 */
#include "calls/command_registry.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovira::calls {
namespace {

// The second field is the window label that the first answering case echoes back.
Call call_with(Reply reply) {
  return Call{nlohmann::json::object(), "main", std::move(reply), {}, "d0"};
}

TEST(CommandRegistryTest, FindsRowsByTheirExactName) {
  CommandRegistry registry;
  registry.add({"print_raw_lan", RunsOn::command_thread, [](Call) {}});
  registry.add({group_command_name("sql", "load"), RunsOn::task_pool, [](Call) {}});
  ASSERT_NE(registry.find("print_raw_lan"), nullptr);
  EXPECT_EQ(registry.find("print_raw_lan")->runs_on, RunsOn::command_thread);
  ASSERT_NE(registry.find("plugin:sql|load"), nullptr);
  // Lookup is exact: case, trailing space, a group command's bare name and the empty string all
  // miss.
  for (const char* other : {"Print_raw_lan", "print_raw_lan ", "plugin:sql|Load", "load", ""}) {
    EXPECT_EQ(registry.find(other), nullptr) << other;
  }
  // names() is sorted, not in order of addition: the group row added second comes first.
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"plugin:sql|load", "print_raw_lan"}));
}

TEST(CommandRegistryTest, ANameRegisteredTwiceIsRefused) {
  CommandRegistry registry;
  registry.add({"name", RunsOn::ui_thread, [](Call) {}});
  // The second add throws, and the row added first stays in place unchanged.
  EXPECT_THROW(registry.add({"name", RunsOn::task_pool, [](Call) {}}), std::logic_error);
  EXPECT_EQ(registry.find("name")->runs_on, RunsOn::ui_thread);
}

TEST(CommandRegistryTest, AnsweringRepliesOnceEvenWhenTheCommandThrows) {
  struct Case {
    std::function<Answer(const Call&)> run;
    std::string reply;
  };
  const Case cases[] = {
      {[](const Call& call) -> Answer { return JsonText{"\"" + call.window_label + "\""}; },
       "= \"main\""},
      {[](const Call&) -> Answer { return Error{"refused"}; }, "! refused"},
      {[](const Call&) -> Answer { throw std::runtime_error("no memory"); },
       "! internal error: no memory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> replies;
    answering(c.run)(call_with([&](Answer answer) {
      // Values are recorded with "= " and errors with "! ", so one vector shows both kind and
      // order.
      replies.push_back(answer ? "= " + answer.value().text : "! " + answer.error());
    }));
    // Exactly one entry, including when the function threw, shows a single reply per call.
    EXPECT_EQ(replies, std::vector<std::string>{c.reply});
  }
}

}  // namespace
}  // namespace tovira::calls
