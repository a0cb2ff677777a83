/*
 * Checks that build_on_context_thread runs a context builder on a separate thread with an 8 MiB
 * stack and hands back either the built GeneratedContext or a ContextError. The first test wraps
 * the real build_generated_context in a probe that records which thread it runs on and that
 * thread's stack size. The second feeds builders that return an Error or throw, and checks that
 * both become a BuildFailed ContextError carrying the builder's own text.
 */
#include "config/generated_context.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace tovira::config {
namespace {

TEST(GeneratedContext, BuildsOnItsOwnThreadWithAn8MiBStack) {
  std::size_t stack_size = 0;
  pthread_t builder_thread{};
  // The probe reads its thread's actual stack size through pthread_getattr_np before building, so
  // the size and thread can be compared with the test's own thread afterwards.
  const auto result = build_on_context_thread([&]() -> Result<GeneratedContext> {
    builder_thread = pthread_self();
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    return build_generated_context();
  });
  ASSERT_TRUE(std::holds_alternative<GeneratedContext>(result));
  EXPECT_FALSE(pthread_equal(builder_thread, pthread_self()));
  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
  const auto& context = std::get<GeneratedContext>(result);
  EXPECT_EQ(context.config.windows.front().label, "main");
  EXPECT_EQ(context.permissions.size(), 95u);
  // Comparing data pointers rather than contents checks that the context refers to the very buffer
  // default_window_icon returns.
  EXPECT_EQ(context.default_icon.data(), default_window_icon().data());
}

TEST(GeneratedContext, ReportsABuilderThatFailsOrThrows) {
  const struct {
    const char* name;
    ContextBuilder build;
    const char* text;
  } cases[] = {
      {"error", [] { return Result<GeneratedContext>(Error{"invalid origin x"}); },
       "invalid origin x"},
      {"exception", []() -> Result<GeneratedContext> { throw std::runtime_error("out of memory"); },
       "out of memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = build_on_context_thread(c.build);
    ASSERT_TRUE(std::holds_alternative<ContextError>(result));
    EXPECT_EQ(std::get<ContextError>(result).kind, ContextFailure::BuildFailed);
    EXPECT_EQ(std::get<ContextError>(result).text, c.text);
  }
}

}  // namespace
}  // namespace tovira::config
