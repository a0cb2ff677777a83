#pragma once

#include <sys/types.h>

#include <string>

namespace tovira::e2e {

// A D-Bus session bus of the test's own (dbus-daemon), ended with the object.
class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Empty when the daemon could not be started.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace tovira::e2e
