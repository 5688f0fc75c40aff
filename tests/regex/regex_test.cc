#include "regex/regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zab::regex {
namespace {

using ::testing::ElementsAreArray;

TEST(Regex, FindAllGroupsFollowsBacktrackingSemantics) {
  struct Case {
    const char* why;
    std::string pattern;
    std::string text;
    std::vector<std::string> groups;
  };
  const Case cases[] = {
      {"greedy dot runs to the last quote of the line",
       "(a.*)\"",
       "a1\" a2\"\na3\"",
       {"a1\" a2", "a3"}},
      {"dot matches a carriage return", "(a.*)\"", "a\r1\"", {"a\r1"}},
      {"dot stops at a line feed", "(a.*)\"", "a\n\"", {}},
      {"leftmost-first alternation, not longest", "(ab|abcd)", "abcd", {"ab"}},
      {"empty matches advance by one character", "(x*)", "a\xC3\xA9", {"", "", ""}},
      {"a byte that starts no character is passed on its own", "(x*)", "\xC3z", {"", "", ""}},
      {"an unmatched group gives the empty text", "(b)?c", "c", {""}},
      {"multibyte text is matched as characters", "(.)\"", "\xE2\x82\xAC\"", {"\xE2\x82\xAC"}},
      {"a NUL byte is an ordinary character",
       "(a.b)",
       std::string("a\0b", 3),
       {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_THAT(find_all_groups(compile(c.pattern), c.text), ElementsAreArray(c.groups));
  }
}

TEST(Regex, FindFirstGroupTakesTheLeftmostMatch) {
  const Pattern pattern = compile("id=([0-9]+)");
  EXPECT_EQ(find_first_group(pattern, "x id=12 id=34"), "12");
  EXPECT_EQ(find_first_group(pattern, "no ids here"), std::nullopt);
}

TEST(Regex, RejectsBadPatterns) {
  EXPECT_THROW((void)compile("(unclosed"), std::invalid_argument);
  EXPECT_THROW((void)compile("no group"), std::invalid_argument);
}

}  // namespace
}  // namespace zab::regex
