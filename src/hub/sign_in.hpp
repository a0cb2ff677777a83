#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace tovira::hub {

// The sign-in payload the hub was last handed, backed by the shared session
// file. Any thread; the mutex guards only the copy in memory and is never
// held while the file is read or written.
class SignInPayload {
 public:
  // The payload held in memory, else the shared session file's trimmed
  // text, else nothing. Reading does not consume it.
  std::optional<std::string> check() const;
  // Forgets the payload and deletes the shared session file.
  void clear();
  // Holds `payload` in place of the previous one and saves it to the file.
  void keep_and_save(const std::string& payload);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
};

}  // namespace tovira::hub
