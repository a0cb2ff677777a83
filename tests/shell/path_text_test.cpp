/*
 * Tests the text-only path functions: normalize, join, resolve, normalize_resolved, dirname,
 * basename, extname and is_absolute. They work on the strings alone, and resolve takes the working
 * directory as an argument rather than reading it. "/" is the separator, and only the components
 * "." and ".." are special. Each test is a table of inputs and expected outputs, labelled on
 * failure with its input.
 */
#include "shell/path_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovira::shell::path_text {
namespace {

// One input path and the text expected from the function under test.
struct OnePath {
  std::string path;
  std::string expected;
};

// A list of parts and the single path expected from them.
struct ManyPaths {
  std::vector<std::string> parts;
  std::string expected;
};

// As worked examples: "a/../../b" first cancels "a", then has nothing left to cancel, so ".." is
// kept and the result is "../b". At the root ".." is dropped, so "/../a" gives "/a". An empty
// result becomes ".", and "./" stays when a trailing slash was given.
TEST(PathTextTest, NormalizeCollapsesSlashesDotsAndParents) {
  const OnePath cases[] = {
      {"/a/b/../c", "/a/c"},
      {"a//b", "a/b"},
      {"//a", "/a"},
      {"/", "/"},
      {"//", "/"},
      {"./a", "a"},
      {"a/./b/.", "a/b"},
      {"/a/b/..", "/a"},
      // Nothing above the root.
      {"/..", "/"},
      {"/../a", "/a"},
      // A relative path may climb above its start.
      {"..", ".."},
      {"a/../../b", "../b"},
      {"../a/../..", "../.."},
      {"a/b/../../..", ".."},
      // Never empty.
      {"", "."},
      {".", "."},
      {"a/..", "."},
      // One trailing slash survives.
      {"a/b/", "a/b/"},
      {"a/b//", "a/b/"},
      {"./", "./"},
      {"a/../", "./"},
      {"../../x/", "../../x/"},
      {"/a/../", "/"},
      // Only "." and ".." are special.
      {"...", "..."},
      {"a/.../b/.x", "a/.../b/.x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize(c.path), c.expected) << c.path;
  }
}

// The non-empty parts are joined with "/" and normalised: {"a","/b"} gives "a/b" rather than
// restarting at "/b", and no parts at all give ".".
TEST(PathTextTest, JoinNormalizesTheNonEmptyParts) {
  const ManyPaths cases[] = {
      {{"a", "b"}, "a/b"},
      {{"/a", "b", "../c"}, "/a/c"},
      // A later absolute part is just another part.
      {{"a", "/b"}, "a/b"},
      {{"/", "a"}, "/a"},
      {{"a", "", "b"}, "a/b"},
      {{"a/", "b/"}, "a/b/"},
      {{"..", "a"}, "../a"},
      {{"a", ".."}, "."},
      {{"", ""}, "."},
      {{}, "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join(c.parts), c.expected) << testing::PrintToString(c.parts);
  }
}

// The last absolute part starts the path; without one the working directory is put in front. The
// result never climbs above "/" and has no trailing slash: from "/work/here", "../../../.." gives
// "/".
TEST(PathTextTest, ResolveStopsAtTheLastAbsolutePartElseUsesTheWorkingDirectory) {
  struct Case {
    std::vector<std::string> parts;
    std::string working_directory;
    std::string expected;
  };
  const Case cases[] = {
      {{"a"}, "/work/here", "/work/here/a"},
      {{"a", "../b/"}, "/work/here", "/work/here/b"},
      {{}, "/work/here", "/work/here"},
      {{"."}, "/work/here", "/work/here"},
      {{"../.."}, "/work/here", "/"},
      {{"../../../.."}, "/work/here", "/"},
      {{"a"}, "/", "/a"},
      {{"/x", "y"}, "/work/here", "/x/y"},
      {{"/x", "/y", "z"}, "/work/here", "/y/z"},
      {{"a", "/b", "c/"}, "/work/here", "/b/c"},
      {{"/x", "", "y"}, "/work/here", "/x/y"},
      {{"/"}, "/work/here", "/"},
      {{"/x/./y//"}, "/work/here", "/x/y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve(c.parts, c.working_directory), c.expected)
        << testing::PrintToString(c.parts) << " in " << c.working_directory;
  }
}

// Like normalize, but a trailing slash is dropped unless the whole path is the root, so "./"
// becomes ".".
TEST(PathTextTest, NormalizeResolvedDropsTheTrailingSlash) {
  const OnePath cases[] = {
      {"/a/b/", "/a/b"}, {"/a//b/./", "/a/b"}, {"/", "/"}, {"//", "/"}, {"a/", "a"}, {"./", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_resolved(c.path), c.expected) << c.path;
  }
}

// Trailing slashes go first, then the last component, then the slashes before it; what remains is
// "." when nothing does, or "/" when only the root does, so "//a" gives "/".
TEST(PathTextTest, DirnameFollowsPosix) {
  const OnePath cases[] = {
      {"/a/b/", "/a"},
      {"/a/b", "/a"},
      {"a/b", "a"},
      {"a//b", "a"},
      {"a/b//", "a"},
      {"a", "."},
      {"a/", "."},
      {".", "."},
      {"..", "."},
      {"", "."},
      {"/", "/"},
      {"//", "/"},
      {"/a", "/"},
      {"//a", "/"},
      {"../a", ".."},
      // No normalization: only the last component goes.
      {"a/./b", "a/."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dirname(c.path), c.expected) << c.path;
  }
}

// The extension is compared as plain text, not at a dot: "txt" removed from "b.txt" leaves "b.".
// It is removed only when something remains, so ".txt" without ".txt" stays whole, and a suffix
// with a slash never matches.
TEST(PathTextTest, BasenameIsTheLastComponentWithoutTheGivenExtension) {
  struct Case {
    std::string path;
    std::string ext;
    std::string expected;
  };
  const Case cases[] = {
      {"/a/b.txt", "", "b.txt"},
      {"/a/b.txt", ".txt", "b"},
      {"/a/b/", "", "b"},
      {"a.txt/", ".txt", "a"},
      {"a", "", "a"},
      {"..", "", ".."},
      {"/", "", ""},
      {"//", "", ""},
      {"a/b.tar.gz", ".gz", "b.tar"},
      {"b.txt", "txt", "b."},
      // Removed only when it is a proper, case-sensitive suffix.
      {"b.txt", ".md", "b.txt"},
      {"b.TXT", ".txt", "b.TXT"},
      {".txt", ".txt", ".txt"},
      {"b.txt", "b.txt", "b.txt"},
      {"/a/b.txt", "b.txt/", "b.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(basename(c.path, c.ext), c.expected) << c.path << " without " << c.ext;
  }
}

// Dots in the name's leading run of dots never start the extension: ".bashrc", "..bashrc" and
// "..." give "", while ".a.b" gives ".b". Trailing slashes are ignored and only the last component
// counts, so "dir.d/" gives ".d" and "a.b/c" gives "".
TEST(PathTextTest, ExtnameStartsAtTheLastDotAfterTheNamesFirstCharacter) {
  const OnePath cases[] = {
      {"a.txt", ".txt"}, {"/x/a.tar.gz", ".gz"},
      {"a.", "."},       {"a..b", ".b"},
      {".a.b", ".b"},    {"dir.d/", ".d"},
      {"a", ""},         {".bashrc", ""},
      {"..bashrc", ""},  {".", ""},
      {"..", ""},        {"...", ""},
      {"/", ""},         {"a.b/c", ""},
      {"/x.d/file", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extname(c.path), c.expected) << c.path;
  }
}

// Only a first character "/" counts, so "~/a", " /a" and the empty string are all relative.
TEST(PathTextTest, IsAbsoluteMeansALeadingSlash) {
  struct Case {
    std::string path;
    bool expected;
  };
  const Case cases[] = {
      {"/", true},    {"/a", true},   {"//a", true},  {"a", false},
      {"./a", false}, {"~/a", false}, {" /a", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_absolute(c.path), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace tovira::shell::path_text
