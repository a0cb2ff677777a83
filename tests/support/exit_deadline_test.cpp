#include "support/exit_deadline.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace tovira {
namespace {

using namespace std::chrono_literals;

// Blocks the calling thread for good, as a stuck part of an exit would.
[[noreturn]] void hang() {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  for (;;)
    never.wait(lock);
}

class ExitDeadlineTest : public ::testing::Test {
 protected:
  // The watch is a thread: the child of a death test must start afresh.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitDeadlineTest, AStuckExitEndsAtTheDeadlineWithItsStatusAndLine) {
  for (const int status : {0, 3}) {
    SCOPED_TRACE(status);
    EXPECT_EXIT(
        {
          ExitDeadline deadline;
          deadline.start(100ms, status, "the exit did not finish in time");
          hang();
        },
        ::testing::ExitedWithCode(status), "^the exit did not finish in time\n$");
  }
}

TEST_F(ExitDeadlineTest, AnExitThatFinishesInTimeGoesOn) {
  {
    ExitDeadline deadline;
    deadline.start(1h, 3, "never said");
  }
  ExitDeadline never_started;
  SUCCEED() << "the process still runs";
}

}  // namespace
}  // namespace tovira
