#pragma once

#include <optional>
#include <string>

namespace tovira::test_support {

// Sets (or, given nothing, unsets) an environment variable for the lifetime
// of the object, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tovira::test_support
