#include "shell/retry_backoff.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tovira::shell {
namespace {

using std::chrono::seconds;

TEST(RetryBackoffTest, WaitsLongerWhileFailuresComeWithinAMinute) {
  RetryBackoff::Clock::time_point now{};
  RetryBackoff backoff([&] { return now; });
  struct Step {
    seconds since_last;
    seconds wait;
  };
  const std::vector<Step> steps = {
      {seconds(0), seconds(1)},    // the first failure
      {seconds(1), seconds(2)},    // dying again right after the reload
      {seconds(2), seconds(5)},    //
      {seconds(5), seconds(10)},   //
      {seconds(10), seconds(30)},  //
      {seconds(30), seconds(30)},  // and no longer than that
      {seconds(59), seconds(30)},  // still within a minute
      {seconds(60), seconds(1)},   // a minute of quiet: unrelated, start over
      {seconds(1), seconds(2)},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    now += steps[i].since_last;
    EXPECT_EQ(backoff.after_failure(), steps[i].wait);
  }
}

TEST(RetryBackoffTest, ASuccessStartsOver) {
  RetryBackoff::Clock::time_point now{};
  RetryBackoff backoff([&] { return now; });
  EXPECT_EQ(backoff.after_failure(), seconds(1));
  EXPECT_EQ(backoff.after_failure(), seconds(2));
  backoff.reset();
  EXPECT_EQ(backoff.after_failure(), seconds(1));
}

}  // namespace
}  // namespace tovira::shell
