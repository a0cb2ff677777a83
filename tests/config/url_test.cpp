/*
 * Tests origin_of, which splits an absolute URL into scheme, host and port, and
 * resolve_url_reference, which resolves a reference against a base URL. Both return a result that
 * is either ok with a value or carries an error text. The cases fix default ports, lower-cased
 * scheme and host, brackets dropped from IPv6 hosts, port -1 for schemes without a host, and
 * trimming of surrounding whitespace. They also fix tolerance of stray percent signs and refusal
 * of malformed or NUL-bearing input.
 */
#include "config/url.hpp"

#include <gtest/gtest.h>

namespace tovira::config {
namespace {

struct OriginCase {
  const char* url;
  Origin expected;
};

TEST(OriginOf, FillsDefaultPortsAndLowersCase) {
  const OriginCase cases[] = {
      {"http://127.0.0.1:3000/", {"http", "127.0.0.1", 3000}},
      {"http://127.0.0.1:3000/kds?x=1#y", {"http", "127.0.0.1", 3000}},
      {"https://workstation.tovira.app/", {"https", "workstation.tovira.app", 443}},
      {"HTTPS://Workstation.Tovira.App:443/a", {"https", "workstation.tovira.app", 443}},
      {"http://localhost/", {"http", "localhost", 80}},
      {"http://[::1]:3000/", {"http", "::1", 3000}},
      {"about:blank", {"about", "", -1}},
      {"data:text/html,hi", {"data", "", -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto origin = origin_of(c.url);
    ASSERT_TRUE(origin.ok()) << origin.error();
    EXPECT_EQ(origin.value(), c.expected);
  }
}

TEST(OriginOf, RefusesWhatIsNotAnAbsoluteUrl) {
  // An empty string, relative paths, an unclosed IPv6 bracket and a port above 65535 must all fail
  // rather than yield a partial origin.
  for (const char* url : {"", "/kds", "kds", "http://[::1/", "http://host:99999/"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(origin_of(url).ok());
  }
}

TEST(ResolveUrlReference, ResolvesPathsAgainstTheOriginAndKeepsAbsoluteUrls) {
  const struct {
    const char* reference;
    const char* expected;
  } cases[] = {
      {"/kds", "http://127.0.0.1:3000/kds"},
      {"kds", "http://127.0.0.1:3000/kds"},
      {"/pos?table=4#top", "http://127.0.0.1:3000/pos?table=4#top"},
      {"", "http://127.0.0.1:3000/"},
      {"https://example.test/other", "https://example.test/other"},
      {"//127.0.0.1:3001/x", "http://127.0.0.1:3001/x"},
      {"about:blank", "about:blank"},
      // Leniencies a browser's address bar shares.
      {" /kds", "http://127.0.0.1:3000/kds"},
      {"\t/kds \r\n", "http://127.0.0.1:3000/kds"},
      {"  https://example.test/x  ", "https://example.test/x"},
      {"/%zz", "http://127.0.0.1:3000/%zz"},
      {"/100%", "http://127.0.0.1:3000/100%"},
      {"/a%20b", "http://127.0.0.1:3000/a%20b"},
      {"   ", "http://127.0.0.1:3000/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    // Every reference resolves against the same base, so a scheme-relative //host reference takes
    // http from it, while an absolute URL replaces it entirely.
    const auto resolved = resolve_url_reference("http://127.0.0.1:3000/", c.reference);
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    EXPECT_EQ(resolved.value(), c.expected);
  }
}

TEST(ResolveUrlReference, ReportsAReferenceThatDoesNotParse) {
  const auto resolved = resolve_url_reference("http://127.0.0.1:3000/", "http://[::1/");
  ASSERT_FALSE(resolved.ok());
  EXPECT_FALSE(resolved.error().empty());
}

TEST(Url, RefusesANulInsteadOfCuttingTheAddressShort) {
  // The explicit length 15 keeps the embedded NUL and the ten characters after it; building the
  // string from the bare literal would stop at the NUL.
  const std::string with_nul("/kds\0/elsewhere", 15);
  const auto resolved = resolve_url_reference("http://127.0.0.1:3000/", with_nul);
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error(), "URL contains a NUL character");
  EXPECT_FALSE(origin_of(std::string("http://127.0.0.1:3000/\0x", 25)).ok());
}

}  // namespace
}  // namespace tovira::config
