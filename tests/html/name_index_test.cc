// The parser's name indexes on names that a page chooses to collide.
#include "html/internal/name_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "html/internal/keyed_hash.h"
#include "html/tree.h"
#include "tests/support/colliding_names.h"
#include "tests/support/html_debug.h"

namespace zab::html {
namespace {

using testing::debug_string;

TEST(SipHash, GivesTheReferenceValues) {
  // The reference vectors of SipHash-2-4 under the key 00 01 ... 0f, for the messages of 0 and of
  // 15 bytes 00 01 ... 0e: the rounds, the block order and the length byte, all in one.
  const HashKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += static_cast<char>(i);
  EXPECT_EQ((sip_hash<2, 4>(key, "")), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ((sip_hash<2, 4>(key, fifteen)), 0xa129ca6149be45e5ULL);
}

// Skips the test unless the collision generator models this library's std::hash, and checks that
// it does.
#define SKIP_UNLESS_STD_HASH_IS_MURMUR64A(names)                                             \
  if (!testing::kStdHashIsMurmur64A) {                                                       \
    GTEST_SKIP() << "names that share one std::hash are computed for libstdc++'s std::hash " \
                    "on 64-bit machines only";                                               \
  }                                                                                          \
  for (const std::string& name : names) {                                                    \
    ASSERT_EQ(std::hash<std::string_view>()(name), std::hash<std::string_view>()(names[0]))  \
        << "the generator does not model this std::hash";                                    \
  }

TEST(NameIndex, NamesThatShareOneStdHashAreSpreadLikeRandomOnes) {
  const std::vector<std::string> names = testing::names_sharing_one_std_hash(3000);
  SKIP_UNLESS_STD_HASH_IS_MURMUR64A(names);
  ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  std::set<std::uint32_t> hashes;
  for (const std::string& name : names) hashes.insert(NameIndex::hash_of(name));
  // 3000 random 32-bit values repeat one with a chance of about 1 in 1000.
  EXPECT_GE(hashes.size(), names.size() - 2);
}

TEST(NameIndex, APageOfNamesThatShareOneStdHashGivesItsTree) {
  const std::vector<std::string> names = testing::names_sharing_one_std_hash(3000);
  SKIP_UNLESS_STD_HASH_IS_MURMUR64A(names);
  // One tag carrying every name as an attribute and the first hundred again, then every name
  // opened inside it, then the end tag of the middle one and one more element.
  std::string page = "<x";
  std::string tree = "<x";
  for (std::size_t i = 0; i < names.size(); ++i) {
    page += " " + names[i] + "=" + std::to_string(i);
    tree += " " + names[i] + "=\"" + (i < 100 ? "again" : std::to_string(i)) + "\"";
  }
  for (std::size_t i = 0; i < 100; ++i) page += " " + names[i] + "=again";
  page += ">";
  tree += ">";
  const std::size_t middle = names.size() / 2;
  for (const std::string& name : names) page += "<" + name + ">";
  page += "</" + names[middle] + "><p>";
  for (const std::string& name : names) tree += "<" + name + ">";
  for (std::size_t i = names.size(); i > 0; --i) {
    tree += "</" + names[i - 1] + ">";
    if (i - 1 == middle) tree += "<p></p>";
  }
  tree += "</x>";
  EXPECT_EQ(debug_string(parse(page)), tree);
}

}  // namespace
}  // namespace zab::html
