// The program as shipped, except that its generated context fails to build:
// the only way to see that failed start whole, from entry to exit status.
#include <csignal>

#include "run.hpp"

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  return tovira::run([]() -> tovira::Result<tovira::config::GeneratedContext> {
    return tovira::Error{"the permission table could not be resolved"};
  });
}
