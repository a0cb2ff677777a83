/*
 * Checks the fixed values that build_app_config and build_package_info produce: the single main
 * window with its size and flags, the identifier, the app origin, developer tools, the content
 * security policy and the first bundle icon. It also checks the package name and version.
 */
#include "config/app_config.hpp"

#include <gtest/gtest.h>

#include "config/identity.hpp"

namespace tovira::config {
namespace {

TEST(AppConfig, HasExactlyTheMainWindow) {
  const auto config = build_app_config();
  // error() is printed only when ok() fails, so a failed build shows its reason.
  ASSERT_TRUE(config.ok()) << config.error();
  ASSERT_EQ(config.value().windows.size(), 1u);
  const auto& main = config.value().windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "/kds");
  EXPECT_EQ(main.title, "Tovira KDS \xE2\x80\x94 Kitchen Display System");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 850);
  EXPECT_EQ(main.min_width, 960);
  EXPECT_EQ(main.min_height, 640);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.centered);
  // Unlike secondary windows, this window is centred and created at start, and keyboard zoom is
  // off.
  EXPECT_TRUE(main.create_at_start);
  EXPECT_FALSE(main.keyboard_zoom);
}

TEST(AppConfig, LoadsTheOriginOfThisBuildAndSetsNoContentSecurityPolicy) {
  const auto config = build_app_config();
  ASSERT_TRUE(config.ok()) << config.error();
  const auto& record = config.value();
  EXPECT_EQ(record.identifier, "app.tovira.kds");
  // Only development builds have developer tools.
#ifdef TOVIRA_DEV_BUILD
  EXPECT_EQ(record.app_origin, "http://127.0.0.1:3000/");
  EXPECT_EQ(record.app_origin_parts, (Origin{"http", "127.0.0.1", 3000}));
  EXPECT_TRUE(record.developer_tools);
#else
  EXPECT_EQ(record.app_origin, "https://workstation.tovira.app/");
  EXPECT_EQ(record.app_origin_parts, (Origin{"https", "workstation.tovira.app", 443}));
  EXPECT_FALSE(record.developer_tools);
#endif
  // The window's developer-tools flag must follow the record's flag in either kind of build.
  EXPECT_EQ(record.windows.front().developer_tools, record.developer_tools);
  EXPECT_TRUE(record.content_security_policy.empty());
  EXPECT_EQ(record.bundle_icons.front(), "icons/32x32.png");
}

TEST(PackageInfo, ParsesTheVersion) {
  const auto info = build_package_info();
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info.value().name, "Tovira KDS");
  EXPECT_EQ(info.value().package_name, "tovira-desktop");
  EXPECT_EQ(info.value().version_major, 1);
  EXPECT_EQ(info.value().version_minor, 0);
  EXPECT_EQ(info.value().version_patch, 0);
}

}  // namespace
}  // namespace tovira::config
