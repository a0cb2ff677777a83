#pragma once

#include <string_view>

namespace tovira::hub {

// The page a browser shows after handing a sign-in to the hub: it tells the
// user to return to the workstation and closes itself after 2 seconds.
std::string_view sign_in_page_html();

}  // namespace tovira::hub
