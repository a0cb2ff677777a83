/*
 * Tests the rule that decides where the main window's top-level navigation may go, and which
 * address a reload retries. In the table, an address stays in the window only when its scheme,
 * host and port all match kApp, with the host compared without case and 443 implied for https.
 * Otherwise, a user's link click to a web, mail or phone address is handed to the outside opener,
 * and every other case is refused. Lookalikes such as a longer host ending in ".evil.example" or a
 * user-info prefix before "@" must not pass as the application.
 */
#include "shell/navigation_rule.hpp"

#include <gtest/gtest.h>

namespace tovira::shell {
namespace {

const config::Origin kApp{"https", "workstation.tovira.app", 443};

TEST(DecideMainNavigation, OnlyTheApplicationOriginStaysAndOnlyAUsersClickLeaves) {
  // Each row gives the address, whether a user's link click started the navigation, and the
  // decision expected.
  const struct {
    const char* uri;
    bool user_link_click;
    TopNavigation expected;
  } cases[] = {
      {"https://workstation.tovira.app/kds?x=1", false, TopNavigation::kAllow},
      {"https://WORKSTATION.tovira.app:443/orders", false, TopNavigation::kAllow},
      {"https://workstation.tovira.app/help", true, TopNavigation::kAllow},
      // A frame or script setting top.location.
      {"https://evil.example/app", false, TopNavigation::kRefuse},
      {"http://workstation.tovira.app/kds", false, TopNavigation::kRefuse},
      {"https://workstation.tovira.app:8443/kds", false, TopNavigation::kRefuse},
      {"https://workstation.tovira.app.evil.example/", false, TopNavigation::kRefuse},
      {"https://workstation.tovira.app@evil.example/", false, TopNavigation::kRefuse},
      {"about:blank", false, TopNavigation::kRefuse},
      {"data:text/html,<p>x", false, TopNavigation::kRefuse},
      // The user clicked a link elsewhere.
      {"https://docs.example/guide", true, TopNavigation::kOpenExternally},
      {"HTTP://docs.example/", true, TopNavigation::kOpenExternally},
      {"mailto:kitchen@example.com", true, TopNavigation::kOpenExternally},
      {"tel:+441234", true, TopNavigation::kOpenExternally},
      // ... but not to something the opener would run or show from disk.
      {"file:///etc/passwd", true, TopNavigation::kRefuse},
      {"data:text/html,<p>x", true, TopNavigation::kRefuse},
      {"ssh://host", true, TopNavigation::kRefuse},
      {"no scheme", true, TopNavigation::kRefuse},
  };
  for (const auto& c : cases) {
    // Labels each failure with the address and "clicked", so a failing row can be found in the
    // table.
    SCOPED_TRACE(std::string(c.uri) + (c.user_link_click ? " clicked" : ""));
    EXPECT_EQ(decide_main_navigation(kApp, c.uri, c.user_link_click), c.expected);
  }
}

TEST(ReloadAddress, RetriesTheApplicationAndOtherwiseGoesHome) {
  const char* home = "https://workstation.tovira.app/kds";
  EXPECT_EQ(reload_address(kApp, "https://workstation.tovira.app/orders?id=2", home),
            "https://workstation.tovira.app/orders?id=2");
  EXPECT_EQ(reload_address(kApp, "http://127.0.0.1:3999/dead", home), home);
  EXPECT_EQ(reload_address(kApp, "about:blank", home), home);
  EXPECT_EQ(reload_address(kApp, "", home), home);
  // A window opened elsewhere goes back to where it was opened.
  EXPECT_EQ(reload_address(kApp, "https://pay.example/step2", "https://pay.example/"),
            "https://pay.example/");
}

}  // namespace
}  // namespace tovira::shell
