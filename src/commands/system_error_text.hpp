#pragma once

#include <string>

namespace tovira::commands {

// The system's own description of an errno value ("Connection refused"),
// thread-safe unlike strerror().
std::string system_error_text(int error_number);

}  // namespace tovira::commands
