#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace tovira::shell {

// How long to wait before reloading a page whose web process died or whose
// address could not be reached: 1 s, then 2, 5, 10 and 30 s for as long as
// the failures keep coming within a minute of each other.
class RetryBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RetryBackoff(std::function<Clock::time_point()> now = &Clock::now);

  // Notes a failure now and tells how long to wait before the next attempt.
  std::chrono::seconds after_failure();
  // The page is back: the next failure waits 1 s again.
  void reset();

 private:
  std::function<Clock::time_point()> now_;
  std::optional<Clock::time_point> last_failure_;
  std::size_t step_ = 0;
};

}  // namespace tovira::shell
