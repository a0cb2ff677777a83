#pragma once

#include <string_view>

namespace tovira::config {

inline constexpr std::string_view kProductName = "Tovira KDS";
// project(VERSION) in the top CMakeLists.txt, which the package carries too.
inline constexpr std::string_view kVersion = TOVIRA_VERSION;
inline constexpr std::string_view kIdentifier = "app.tovira.kds";

inline constexpr std::string_view kProductionOrigin = "https://workstation.tovira.app/";
inline constexpr std::string_view kDevelopmentOrigin = "http://127.0.0.1:3000/";

// The origin this build loads the web application from and treats as its own.
#ifdef TOVIRA_DEV_BUILD
inline constexpr std::string_view kAppOrigin = kDevelopmentOrigin;
#else
inline constexpr std::string_view kAppOrigin = kProductionOrigin;
#endif

}  // namespace tovira::config
