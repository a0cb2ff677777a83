#include "shell/frame_origin.hpp"

#include <gtest/gtest.h>

namespace tovira::shell {
namespace {

using config::ContentKind;

TEST(ClassifyFrame, OnlyTheApplicationOriginIsLocal) {
  const config::Origin app{"http", "127.0.0.1", 3000};
  const struct {
    const char* origin;
    ContentKind expected;
  } cases[] = {
      // The top page and a same-origin frame send the same origin.
      {"http://127.0.0.1:3000", ContentKind::Local},
      {"HTTP://127.0.0.1:3000", ContentKind::Local},
      {"http://127.0.0.1:3001", ContentKind::Remote},
      {"http://localhost:3000", ContentKind::Remote},
      {"https://127.0.0.1:3000", ContentKind::Remote},
      {"http://127.0.0.1", ContentKind::Remote},
      {"http://127.0.0.1:3000@127.0.0.2", ContentKind::Remote},
      // Sandboxed frames and data: documents have an opaque origin.
      {"null", ContentKind::Remote},
      {"file://", ContentKind::Remote},
      {"", ContentKind::Remote},
      {"not a url", ContentKind::Remote},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(classify_frame(app, c.origin), c.expected);
  }
}

TEST(ClassifyFrame, DefaultPortOfTheProductionOriginMatchesAnExplicitOne) {
  const config::Origin app{"https", "workstation.tovira.app", 443};
  EXPECT_EQ(classify_frame(app, "https://workstation.tovira.app"), ContentKind::Local);
  EXPECT_EQ(classify_frame(app, "https://workstation.tovira.app:443"), ContentKind::Local);
  EXPECT_EQ(classify_frame(app, "http://workstation.tovira.app"), ContentKind::Remote);
  EXPECT_EQ(classify_frame(app, "https://evil.workstation.tovira.app"), ContentKind::Remote);
}

}  // namespace
}  // namespace tovira::shell
