/*
 * Tests two functions: parse_callback_tokens, which pulls the access and refresh tokens out of a
 * callback request target, and sign_in_payload, which builds the JSON text handed on after
 * sign-in. The cases pin both the parsing rules and that the payload stays valid JSON whatever
 * bytes the tokens hold.
 */
#include "hub/callback_parser.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tovira::hub {
namespace {

struct CallbackCase {
  std::string target;
  std::string access_token;
  std::string refresh_token;
};

// The cases fix these rules: keys may come in any order; unknown keys, bare keys and empty
// segments are skipped; nothing is percent- or plus-decoded; a value stops at the next = or ?, so
// "a=b" gives "a"; the last repeat of a key wins, even an empty one; and keys match
// case-sensitively.
TEST(CallbackParserTest, ReadsTheTwoTokensFromTheQueryAsSent) {
  const std::vector<CallbackCase> cases = {
      {"/auth/callback?access_token=a1&refresh_token=r1", "a1", "r1"},
      {"/auth/callback?refresh_token=r1&access_token=a1", "a1", "r1"},
      {"/auth/callback?x=1&access_token=a1&y&refresh_token=r1&z=", "a1", "r1"},
      {"/auth/callback?access_token=a1", "a1", ""},
      {"/auth/callback", "", ""},
      {"/auth/callback?", "", ""},
      {"/auth/callback?access_token=", "", ""},
      {"/auth/callback?access_token", "", ""},
      {"/auth/callback?access_token=a%2Bb+c", "a%2Bb+c", ""},
      {"/auth/callback?access_token=a=b&refresh_token=c==", "a", "c"},
      {"/auth/callback?access_token=a1?refresh_token=r1", "a1", ""},
      {"/auth/callback?access_token=a1&refresh_token=r1?access_token=late", "a1", "r1"},
      {"/auth/callback?access_token=first&access_token=second", "second", ""},
      {"/auth/callback?access_token=a1&access_token=", "", ""},
      {"/auth/callback?Access_Token=a1&refresh_token=r1", "", "r1"},
      {"/auth/callback?access_token=a1&&refresh_token=r1&", "a1", "r1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto tokens = parse_callback_tokens(c.target);
    EXPECT_EQ(tokens.access_token, c.access_token);
    EXPECT_EQ(tokens.refresh_token, c.refresh_token);
  }
}

TEST(CallbackParserTest, PayloadKeepsUrlSafeTokensByteForByte) {
  // URL-safe characters and percent escapes pass through unchanged, with nothing added or escaped.
  const auto payload = sign_in_payload({"eyJh.bGci-OiJ_IUz%2F", "r-1_2.3~"});
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, R"({"access_token":"eyJh.bGci-OiJ_IUz%2F","refresh_token":"r-1_2.3~"})");
}

TEST(CallbackParserTest, PayloadIsValidJsonWhateverTheTokensHold) {
  // Quotes, backslashes, control bytes and non-UTF-8 bytes must all still give JSON that parses.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b", "c\\d"},
      {"</script>", "\x01\x1f"},
      {"\xFF\xFE", "ok"},
      {"caf\xC3\xA9", ""},
  };
  for (const auto& [access, refresh] : cases) {
    SCOPED_TRACE(access);
    const auto payload = sign_in_payload({access, refresh});
    ASSERT_TRUE(payload);
    ASSERT_TRUE(nlohmann::json::accept(*payload)) << *payload;
    const auto parsed = nlohmann::json::parse(*payload);
    // Bytes that are not valid UTF-8 cannot come back unchanged from valid JSON, so for that case
    // only the parse is checked.
    if (access != "\xFF\xFE") {
      EXPECT_EQ(parsed["access_token"], access);
      EXPECT_EQ(parsed["refresh_token"], refresh);
    }
  }
}

TEST(CallbackParserTest, NoPayloadWithoutAnAccessToken) {
  // A refresh token alone is not enough to build a payload.
  EXPECT_FALSE(sign_in_payload({"", "r1"}));
}

}  // namespace
}  // namespace tovira::hub
