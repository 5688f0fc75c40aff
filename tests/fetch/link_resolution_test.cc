#include "fetch/link_resolution.h"

#include <gtest/gtest.h>

namespace zab::fetch {
namespace {

TEST(ResolveLink, ReadsRelativeLinksAgainstTheirPage) {
  struct Case {
    const char* base;
    const char* link;
    const char* resolved;
  };
  const Case cases[] = {
      {"https://cards.example/language/english", "/course/a", "https://cards.example/course/a"},
      {"https://cards.example/course/a/", "go", "https://cards.example/course/a/go"},
      {"https://cards.example/a/b?q=1", "../c", "https://cards.example/c"},
      {"https://cards.example/a/b", "?page=2", "https://cards.example/a/b?page=2"},
      {"https://cards.example:8443/a", "//other.example/x", "https://other.example/x"},
      {"http://cards.example/a", "b?x=1&y=2", "http://cards.example/b?x=1&y=2"},
      // Links that name a scheme stand as written, whatever the scheme.
      {"https://cards.example/", "https://coupons.example/c?id=7", "https://coupons.example/c?id=7"},
      {"https://cards.example/", "file:///etc/passwd", "file:///etc/passwd"},
      {"https://cards.example/", "HTTPS://X.example/A", "HTTPS://X.example/A"},
      // Nothing to resolve against: left for the fetch to reject.
      {"not a link", "/course/a", "/course/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.link);
    EXPECT_EQ(resolve_link(c.base, c.link), c.resolved);
  }
}

}  // namespace
}  // namespace zab::fetch
