/*
 * Picks the wait after each failure from a fixed ladder: a failure within a minute of the previous
 * one climbs a step, holding at 30 s, and any other starts over at 1 s.
 */
#include "shell/retry_backoff.hpp"

#include <array>

namespace tovira::shell {
namespace {

constexpr std::array<std::chrono::seconds, 5> kDelays{
    std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(5),
    std::chrono::seconds(10), std::chrono::seconds(30)};
// Failures further apart than this are unrelated: the wait starts over.
constexpr std::chrono::minutes kRelatedWithin{1};

}  // namespace

RetryBackoff::RetryBackoff(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

std::chrono::seconds RetryBackoff::after_failure() {
  const auto now = now_();
  // The gap is measured from the last failure, not the first: failures at 0, 20, 50 and 200 s wait
  // 1, 2, 5 and then 1 s.
  if (last_failure_ && now - *last_failure_ < kRelatedWithin) {
    if (step_ + 1 < kDelays.size()) {
      ++step_;
    }
  } else {
    step_ = 0;
  }
  last_failure_ = now;
  return kDelays[step_];
}

void RetryBackoff::reset() {
  last_failure_.reset();
  step_ = 0;
}

}  // namespace tovira::shell
