// Runs the end-to-end tests in a network namespace of their own when the
// process may create one, so ports 3000, 3001 and 4040 are free for them.
#include <gtest/gtest.h>

#include <iostream>

#include "e2e/support/own_network.hpp"

int main(int argc, char** argv) {
  if (!tovira::e2e::enter_own_network()) {
    std::cerr << "note: no network namespace of our own; using the machine's loopback ports\n";
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
