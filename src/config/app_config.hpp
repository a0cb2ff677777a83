#pragma once

#include <string>
#include <vector>

#include "config/url.hpp"
#include "support/result.hpp"

namespace tovira::config {

// The label of the window the program opens at start; the shell's own
// command groups are granted to it alone.
inline constexpr const char* kMainWindowLabel = "main";

// The inner size, in logical pixels, at which every window of the program
// opens, and the least it can be made.
struct WindowSize {
  int width;
  int height;
};
inline constexpr WindowSize kWindowSize{1280, 850};
inline constexpr WindowSize kMinimumWindowSize{960, 640};

// One window the program opens by itself at start.
struct WindowConfig {
  std::string label;
  // A path, resolved against the application origin.
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool centered = false;
  bool create_at_start = false;
  bool developer_tools = false;
  bool keyboard_zoom = false;
};

struct PackageInfo {
  std::string name;
  std::string version;
  int version_major = 0;
  int version_minor = 0;
  int version_patch = 0;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Fixed when the program is built; created once at start and never changed.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string development_origin;
  std::string production_origin;
  // The active one of the two origins, as text and as parsed.
  std::string app_origin;
  Origin app_origin_parts;
  std::vector<WindowConfig> windows;
  // Development builds: the web inspector and the pages' console on standard
  // error, in every window (those made while running too).
  bool developer_tools = false;
  // Empty: pages get no content security policy from the program.
  std::string content_security_policy;
  std::vector<std::string> bundle_icons;
};

// The record of this build. Fails only if a built-in URL or the version text does
// not parse.
Result<AppConfig> build_app_config();
Result<PackageInfo> build_package_info();

}  // namespace tovira::config
