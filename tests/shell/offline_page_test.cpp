/*
 * Tests the page shown when the application's address cannot be reached. The first test checks
 * that it names the title, the origin, the last error and a retry countdown, and that it holds the
 * address for its script. The second feeds markup and script text through every field: text shown
 * in the page must come out as HTML entities, and the address must stay a single script string.
 * The last test checks that the page's opaque origin "null" gets no command from the permission
 * check.
 */
#include "shell/offline_page.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/url.hpp"
#include "shell/frame_origin.hpp"
#include "shell/permission_check.hpp"

namespace tovira::shell {
namespace {

TEST(OfflinePageTest, SaysWhatCannotBeReachedAndWhen) {
  // The fields, in order, are the title, the origin shown in the message, the address the script
  // retries, the last error text and the retry delay; the 5 seconds appear both in the visible
  // countdown and as the script's "left" counter.
  const std::string html = offline_page_html(
      {"Tovira KDS", "https://workstation.tovira.app", "https://workstation.tovira.app/kds",
       "Could not connect: Connection refused", std::chrono::seconds(5)});
  // Each fragment only has to appear somewhere in the page; their order is not checked.
  for (const std::string part :
       {"<title>Tovira KDS</title>", "Cannot reach https://workstation.tovira.app &mdash;",
        "retrying in <span id=\"seconds\">5</span> s",
        "Last error: Could not connect: Connection refused", ">Retry now</button>",
        "const address = \"https://workstation.tovira.app/kds\";", "let left = 5;"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
}

TEST(OfflinePageTest, TextFromOutsideCannotBecomeMarkupOrScript) {
  const std::string html =
      offline_page_html({"Tovira KDS", "https://a<b>", "https://x/\"</script><script>alert(1)//",
                         "<img src=x onerror=alert(1)> & 'quoted'", std::chrono::seconds(1)});
  // No raw "<img" may remain; the escaped form shows that <, >, & and ' each become an entity.
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt; &amp; &#39;quoted&#39;"),
            std::string::npos);
  EXPECT_NE(html.find("Cannot reach https://a&lt;b&gt;"), std::string::npos);
  // The address stays one script string: no "</script>" ends the element.
  EXPECT_EQ(html.find("</script><script>"), std::string::npos);
  EXPECT_NE(html.find(R"("https://x/\"\u003c/script>\u003cscript>alert(1)//")"), std::string::npos);
}

// The page is loaded as about:blank, whose documents have the opaque origin
// "null": the bridge refuses it the program's commands as well as the groups.
TEST(OfflinePageTest, ItsOriginIsRefusedEveryCommand) {
  // An ordinary local application origin; "null" matches it in nothing, so classify_frame treats
  // the frame as remote content.
  const auto app = config::origin_of("http://127.0.0.1:3000/").value();
  const auto kind = classify_frame(app, "null");
  EXPECT_EQ(kind, config::ContentKind::Remote);
  const auto table = config::build_permission_table();
  // One of the program's own commands, another one, and a group command: all must be refused with
  // the same text the permission check gives.
  for (const char* command : {"print_raw_lan", "get_embedded_hub_status", "plugin:sql|load"}) {
    EXPECT_EQ(check_permission(table, command, Caller{"main", kind}).error(),
              not_allowed_text(command));
  }
}

}  // namespace
}  // namespace tovira::shell
