#include <csignal>

#include "run.hpp"

int main() {
  // A write to a peer that has gone must fail at the call, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  return tovira::run();
}
