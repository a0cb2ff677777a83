// Runs the embedded hub on a given loopback-reachable port until SIGINT or
// SIGTERM, for load tests from outside the process.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "hub/hub.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the hub thread exists, so only sigwait below sees them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const auto port = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
  tovira::hub::Hub hub;
  const auto started = hub.start(port);
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  std::printf("%s\n", tovira::hub::to_json_text(started.value()).c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  // The hub stops and waits for its serving thread as it goes out of scope.
  return 0;
}
