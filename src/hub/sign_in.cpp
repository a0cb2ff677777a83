#include "hub/sign_in.hpp"

#include "hub/shared_session.hpp"

namespace tovira::hub {

std::optional<std::string> SignInPayload::check() const {
  {
    std::lock_guard lock(mutex_);
    if (text_) {
      return text_;
    }
  }
  return load_shared_session();
}

void SignInPayload::clear() {
  std::optional<std::string> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(text_);
  }
  clear_shared_session();
}

void SignInPayload::keep_and_save(const std::string& payload) {
  // Copied before the lock and swapped in, so the held payload is replaced
  // whole or not at all; the old one is freed after the lock is released.
  std::optional<std::string> replaced(payload);
  {
    std::lock_guard lock(mutex_);
    text_.swap(replaced);
  }
  save_shared_session(payload);
}

}  // namespace tovira::hub
