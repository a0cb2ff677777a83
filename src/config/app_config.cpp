/*
 * Builds two records from the compile-time identity constants. build_app_config checks that both
 * built-in origins parse and stores the active origin as text and as parts. It adds the single
 * main window, sized from the shared window constants, and lists the bundle icons.
 * build_package_info also splits the version text into three numbers and fails if that text does
 * not parse.
 */
#include "config/app_config.hpp"

#include <charconv>

#include "config/identity.hpp"

namespace tovira::config {

namespace {

// Strict "major.minor.patch" with decimal numbers, which is all this program's
// version ever is.
bool parse_version(std::string_view text, int& major, int& minor, int& patch) {
  // Pointers let one loop fill major, minor and patch in order; "1.4.12" gives 1, 4 and 12.
  int* parts[] = {&major, &minor, &patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      // Every number after the first must follow exactly one dot, so "1" fails here when the loop
      // looks for the second number.
      if (at == end || *at != '.')
        return false;
      ++at;
    }
    const auto [next, error] = std::from_chars(at, end, *parts[i]);
    // A part with no digits, such as the second part of "1..2", stops from_chars at once and is
    // refused.
    if (error != std::errc{} || next == at)
      return false;
    at = next;
  }
  // Anything after the patch number makes the whole text fail, so "1.2.3-rc" stops at "-" and is
  // refused.
  return at == end;
}

}  // namespace

Result<AppConfig> build_app_config() {
  AppConfig config;
  config.product_name = kProductName;
  config.version = kVersion;
  config.identifier = kIdentifier;
  config.development_origin = kDevelopmentOrigin;
  config.production_origin = kProductionOrigin;
  // Both origins are checked whichever one this build uses, so a malformed inactive origin still
  // fails every build.
  for (const auto& origin : {config.development_origin, config.production_origin}) {
    auto parsed = origin_of(origin);
    if (!parsed)
      return Error{"invalid origin " + origin + ": " + parsed.error()};
  }
  config.app_origin = kAppOrigin;
  // The active origin is one of the two checked above, which is what makes value() here hold.
  config.app_origin_parts = origin_of(config.app_origin).value();
#ifdef TOVIRA_DEV_BUILD
  config.developer_tools = true;
#endif

  WindowConfig main;
  main.label = kMainWindowLabel;
  main.url = "/kds";
  main.title = std::string(kProductName) + " \u2014 Kitchen Display System";
  main.width = kWindowSize.width;
  main.height = kWindowSize.height;
  main.min_width = kMinimumWindowSize.width;
  main.min_height = kMinimumWindowSize.height;
  main.resizable = true;
  main.centered = true;
  main.create_at_start = true;
  // The window inherits the build's developer-tools flag, which is only ever true in builds
  // defining TOVIRA_DEV_BUILD.
  main.developer_tools = config.developer_tools;
  config.windows.push_back(std::move(main));

  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  return config;
}

Result<PackageInfo> build_package_info() {
  PackageInfo info;
  info.name = kProductName;
  info.version = kVersion;
  if (!parse_version(info.version, info.version_major, info.version_minor, info.version_patch))
    return Error{"invalid version " + info.version};
  info.authors = "Quillory / Tovira Team";
  info.description = "Tovira Workstation Desktop (POS, KDS, Admin)";
  info.package_name = "tovira-desktop";
  return info;
}

}  // namespace tovira::config
