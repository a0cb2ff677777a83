#include "shell/frame_origin.hpp"

#include <gtest/gtest.h>

namespace tovira::shell {
namespace {

using config::ContentKind;

TEST(ClassifyFrame, OnlyTopLevelPagesOnTheApplicationOriginAreLocal) {
  const config::Origin app{"http", "127.0.0.1", 3000};
  const struct {
    const char* url;
    bool top;
    ContentKind expected;
  } cases[] = {
      {"http://127.0.0.1:3000/kds", true, ContentKind::Local},
      {"http://127.0.0.1:3000/", true, ContentKind::Local},
      {"http://127.0.0.1:3000/pos/orders?id=3#x", true, ContentKind::Local},
      {"HTTP://127.0.0.1:3000/kds", true, ContentKind::Local},
      // Same page inside a frame of an application page.
      {"http://127.0.0.1:3000/kds", false, ContentKind::Remote},
      {"http://127.0.0.1:3001/kds", true, ContentKind::Remote},
      {"http://localhost:3000/kds", true, ContentKind::Remote},
      {"https://127.0.0.1:3000/kds", true, ContentKind::Remote},
      {"http://127.0.0.1/kds", true, ContentKind::Remote},
      {"http://127.0.0.1:3000@127.0.0.2/kds", true, ContentKind::Remote},
      {"about:blank", true, ContentKind::Remote},
      {"data:text/html,<p>x</p>", true, ContentKind::Remote},
      {"file:///etc/passwd", true, ContentKind::Remote},
      {"", true, ContentKind::Remote},
      {"not a url", true, ContentKind::Remote},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(classify_frame(app, CallingFrame{c.url, c.top}), c.expected);
  }
}

TEST(ClassifyFrame, DefaultPortOfTheProductionOriginMatchesAnExplicitOne) {
  const config::Origin app{"https", "workstation.tovira.app", 443};
  EXPECT_EQ(classify_frame(app, {"https://workstation.tovira.app:443/kds", true}),
            ContentKind::Local);
  EXPECT_EQ(classify_frame(app, {"http://workstation.tovira.app/kds", true}), ContentKind::Remote);
  EXPECT_EQ(classify_frame(app, {"https://evil.workstation.tovira.app/kds", true}),
            ContentKind::Remote);
}

}  // namespace
}  // namespace tovira::shell
