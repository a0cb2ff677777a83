/*
 * Checks tray_icon_name, which maps any id to a name of letters, digits and underscores. The first
 * test pins the exact escaping, the second shows near-identical ids stay distinct and within
 * kMaxTrayIconName, and the third shows how a long id is shortened.
 */
#include "shell/tray_icon_name.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace tovira::shell {
namespace {

// Casting to unsigned char keeps std::isalnum defined for the high bytes of UTF-8 text, which are
// negative as plain char wherever char is signed.
bool letters_digits_underscores(const std::string& name) {
  for (const unsigned char c : name) {
    if (!(std::isalnum(c) || c == '_'))
      return false;
  }
  return true;
}

struct NameCase {
  std::string id;
  std::string name;
};

TEST(TrayIconNameTest, ShortIdsAreEscapedByteForByte) {
  // Every byte other than an ASCII letter or digit, the underscore included, becomes an underscore
  // and two lowercase hex digits, so a literal "till_2d1" can never meet the escaped "till-1".
  const std::vector<NameCase> cases = {
      {"kitchen", "kitchen"},
      {"Till42", "Till42"},
      {"till-1", "till_2d1"},
      {"till_1", "till_5f1"},
      {"till.1", "till_2e1"},
      {"till 1", "till_201"},
      {"till/1", "till_2f1"},
      {"_2d", "_5f2d"},
      {"caf\u00e9", "caf_c3_a9"},
      {"\u2615", "_e2_98_95"},
      {"", ""},
  };
  for (const auto& [id, name] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(tray_icon_name(id), name);
  }
}

TEST(TrayIconNameTest, DifferentIdsNeverShareAName) {
  const std::string long_id(400, 'x');
  const std::string long_punctuation(200, '-');
  const std::vector<std::string> ids = {
      "till-1",
      "till_1",
      "till.1",
      "till 1",
      "till1",
      "till_2d1",
      "till_5f1",
      "",
      "_",
      "__",
      "-",
      "cafe",
      "caf\u00e9",
      "cafe\u0301",
      std::string("nul\0byte", 8),
      "nul",
      long_id,
      long_id + "y",
      long_id.substr(0, 127),
      long_id.substr(0, 128),
      long_id.substr(0, 129),
      long_punctuation,
      long_punctuation + "-",
      long_punctuation.substr(0, 42),
      long_punctuation.substr(0, 43),
  };
  std::set<std::string> names;
  for (const auto& id : ids) {
    const auto name = tray_icon_name(id);
    SCOPED_TRACE(id + " -> " + name);
    EXPECT_TRUE(letters_digits_underscores(name));
    EXPECT_LE(name.size(), kMaxTrayIconName);
    EXPECT_TRUE(names.insert(name).second) << "taken by an earlier id";
  }
}

TEST(TrayIconNameTest, ALongIdKeepsItsStartAndEndsInItsDigest) {
  const std::string id = std::string(300, 'a') + "-end";
  const auto name = tray_icon_name(id);
  EXPECT_EQ(name.size(), kMaxTrayIconName);
  EXPECT_EQ(name.substr(0, 62), std::string(62, 'a'));
  EXPECT_EQ(name.substr(62, 2), "__");
  EXPECT_EQ(tray_icon_name(id), name) << "the same id, the same name";
  // An escape is never cut in half: "-" takes three places.
  const auto punctuated = tray_icon_name(std::string(100, '-'));
  // Each "-" escapes to three places, so of the 62 places before "__" only 60 are used. That is
  // twenty whole escapes, the same text that twenty dashes give.
  EXPECT_EQ(punctuated.find("__"), 60u);
  EXPECT_EQ(punctuated.substr(0, 60), tray_icon_name(std::string(20, '-')));
}

}  // namespace
}  // namespace tovira::shell
