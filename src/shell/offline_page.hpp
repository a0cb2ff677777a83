#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tovira::shell {

// The page a window shows instead of the engine's own when its address
// cannot be reached. It carries no address of the application, so the bridge
// refuses it every command; its "Retry now" button loads `address` again.
struct OfflinePage {
  std::string_view product_name;
  // The origin shown to the cook, and the address retried.
  std::string_view origin;
  std::string_view address;
  std::string_view last_error;
  std::chrono::seconds retry_in;
};

// The whole HTML document. Every text from outside is escaped for HTML, and
// what the script uses is written as JSON.
std::string offline_page_html(const OfflinePage& page);

}  // namespace tovira::shell
