// What a command that cannot block saves by answering inline: round trips of
// check_desktop_auth_session through the scheduler while the command thread
// is idle (answered inside the call), beside the same command run through a
// hop to a serial command thread and back, as it would be behind queued work.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "calls/command_registry.hpp"
#include "calls/command_scheduler.hpp"
#include "commands/program_commands.hpp"
#include "hub/hub.hpp"
#include "shell/window_host.hpp"
#include "support/serial_executor.hpp"
#include "support/task_pool.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The program's commands need a window shell; this benchmark opens no windows.
class NoWindows : public tovira::shell::WindowHost {
 public:
  void post_to_ui(std::function<void()> job) override { job(); }
  bool has_window(std::string_view) override { return false; }
  void show(std::string_view) override {}
  void focus(std::string_view) override {}
  std::optional<std::string> title(std::string_view) override { return std::nullopt; }
  std::optional<tovira::shell::WindowState> window_state(std::string_view) override {
    return std::nullopt;
  }
  std::vector<std::string> window_labels() override { return {}; }
  std::optional<tovira::shell::MonitorInfo> monitor_of_window(std::string_view) override {
    return std::nullopt;
  }
  std::optional<tovira::shell::MonitorInfo> primary_monitor() override { return std::nullopt; }
  std::optional<tovira::shell::MonitorInfo> monitor_at(tovira::shell::Position) override {
    return std::nullopt;
  }
  std::vector<tovira::shell::MonitorInfo> monitors() override { return {}; }
  tovira::shell::Position cursor_position() override { return {}; }
  void toggle_maximize(std::string_view) override {}
  tovira::Status create_window(const tovira::shell::WindowRequest&) override {
    return tovira::Error{"no windows here"};
  }
};

template <class RoundTrip>
double per_second(int count, RoundTrip round_trip) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i)
    round_trip();
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return count / elapsed.count();
}

}  // namespace

int main() {
  // An empty HOME: the sign-in check reads no file of the user's.
  const auto home = std::filesystem::temp_directory_path() / "tovira-dispatch-bench";
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);

  NoWindows windows;
  tovira::TaskPool tasks;
  tovira::hub::Hub hub;
  tovira::commands::ProgramCommands program(hub, windows);
  tovira::calls::CommandRegistry registry;
  program.register_in(registry);
  tovira::calls::CommandScheduler scheduler(tasks);
  const tovira::calls::CommandRow& check = *registry.find("check_desktop_auth_session");
  tovira::SerialExecutor command_thread;
  constexpr int kCalls = 20000;

  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  const auto wait_answer = [&] {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return done; });
    done = false;
  };
  const auto answer = [&](tovira::Answer) {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    answered.notify_one();
  };

  for (int round = 0; round < 5; ++round) {
    const double inline_rate = per_second(kCalls, [&] {
      scheduler.submit(check,
                       tovira::calls::Call{nlohmann::json::object(), "main", answer, Clock::now()});
      wait_answer();
    });
    const double hop_rate = per_second(kCalls, [&] {
      command_thread.post([&] {
        (void)hub.check_desktop_auth_session();
        answer(tovira::json_null());
      });
      wait_answer();
    });
    std::printf(
        "round %d: inline %8.0f calls/s   via command thread %8.0f calls/s   (%.1f us saved per "
        "call)\n",
        round + 1, inline_rate, hop_rate, 1e6 / hop_rate - 1e6 / inline_rate);
  }
  std::filesystem::remove_all(home);
  return 0;
}
