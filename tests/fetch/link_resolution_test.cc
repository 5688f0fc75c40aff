#include "fetch/link_resolution.h"

#include <gtest/gtest.h>

#include "fetch/fetch.h"

namespace zab::fetch {
namespace {

struct Case {
  const char* base;
  const char* link;
  const char* resolved;
};

void expect_resolved(const Case& c) {
  SCOPED_TRACE(std::string(c.base) + " + " + c.link);
  EXPECT_EQ(resolve_link(c.base, c.link), c.resolved);
}

// RFC 3986 section 5.4, every normal and abnormal example, against its base.
TEST(ResolveLink, GivesEveryExampleOfTheReferenceResolutionStandard) {
  constexpr const char* kBase = "http://a/b/c/d;p?q";
  const Case cases[] = {
      {kBase, "g:h", "g:h"},
      {kBase, "g", "http://a/b/c/g"},
      {kBase, "./g", "http://a/b/c/g"},
      {kBase, "g/", "http://a/b/c/g/"},
      {kBase, "/g", "http://a/g"},
      {kBase, "//g", "http://g"},
      {kBase, "?y", "http://a/b/c/d;p?y"},
      {kBase, "g?y", "http://a/b/c/g?y"},
      {kBase, "#s", "http://a/b/c/d;p?q#s"},
      {kBase, "g#s", "http://a/b/c/g#s"},
      {kBase, "g?y#s", "http://a/b/c/g?y#s"},
      {kBase, ";x", "http://a/b/c/;x"},
      {kBase, "g;x", "http://a/b/c/g;x"},
      {kBase, "g;x?y#s", "http://a/b/c/g;x?y#s"},
      {kBase, "", "http://a/b/c/d;p?q"},
      {kBase, ".", "http://a/b/c/"},
      {kBase, "./", "http://a/b/c/"},
      {kBase, "..", "http://a/b/"},
      {kBase, "../", "http://a/b/"},
      {kBase, "../g", "http://a/b/g"},
      {kBase, "../..", "http://a/"},
      {kBase, "../../", "http://a/"},
      {kBase, "../../g", "http://a/g"},
      // Abnormal examples.
      {kBase, "../../../g", "http://a/g"},
      {kBase, "../../../../g", "http://a/g"},
      {kBase, "/./g", "http://a/g"},
      {kBase, "/../g", "http://a/g"},
      {kBase, "g.", "http://a/b/c/g."},
      {kBase, ".g", "http://a/b/c/.g"},
      {kBase, "g..", "http://a/b/c/g.."},
      {kBase, "..g", "http://a/b/c/..g"},
      {kBase, "./../g", "http://a/b/g"},
      {kBase, "./g/.", "http://a/b/c/g/"},
      {kBase, "g/./h", "http://a/b/c/g/h"},
      {kBase, "g/../h", "http://a/b/c/h"},
      {kBase, "g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {kBase, "g;x=1/../y", "http://a/b/c/y"},
      {kBase, "g?y/./x", "http://a/b/c/g?y/./x"},
      {kBase, "g?y/../x", "http://a/b/c/g?y/../x"},
      {kBase, "g#s/./x", "http://a/b/c/g#s/./x"},
      {kBase, "g#s/../x", "http://a/b/c/g#s/../x"},
      {kBase, "http:g", "http:g"},
  };
  for (const Case& c : cases) expect_resolved(c);
}

TEST(ResolveLink, ReadsCardSiteLinksAsABrowserDoes) {
  const Case cases[] = {
      {"https://cards.example/language/english", "/course/a", "https://cards.example/course/a"},
      {"https://cards.example/course/a/", "go", "https://cards.example/course/a/go"},
      {"https://cards.example:8443/a", "//other.example/x", "https://other.example/x"},
      {"https://cards.example:8443/a", "b", "https://cards.example:8443/b"},
      // A base with an empty path merges as "/".
      {"https://cards.example", "b?x=1&y=2", "https://cards.example/b?x=1&y=2"},
      {"https://cards.example?q", "#f", "https://cards.example?q#f"},
      // Surrounding spaces and controls go, and line breaks and tabs inside.
      {"https://cards.example/a/", " \n\tgo/\r\nb \x01", "https://cards.example/a/go/b"},
      {"https://cards.example/", "  https://coupons.example/c  ", "https://coupons.example/c"},
      // Text that a link may not hold is the fetch's to encode.
      {"https://cards.example/a/", "b c\"d", "https://cards.example/a/b c\"d"},
      // Links that name a scheme stand as written, whatever the scheme.
      {"https://cards.example/", "https://coupons.example/c?id=7",
       "https://coupons.example/c?id=7"},
      {"https://cards.example/", "file:///etc/passwd", "file:///etc/passwd"},
      {"https://cards.example/", "HTTPS://X.example/A", "HTTPS://X.example/A"},
      // Nothing to resolve against: left for the fetch to reject.
      {"not a link", "/course/a", "/course/a"},
  };
  for (const Case& c : cases) expect_resolved(c);
}

TEST(ClientLink, EncodesWhatALinkMayNotHoldAndKeepsTheRest) {
  struct Sent {
    std::string link;
    std::string sent;
  };
  const Sent cases[] = {
      {"https://x.example/a", "https://x.example/a"},
      {" \t\x01https://x.example/a\x1f \n", "https://x.example/a"},
      {"https://x.exa\nmple/a\tb\r/c", "https://x.example/ab/c"},
      {"https://x.example/a b\"c<d>e\\f^g`h{i|j}k",
       "https://x.example/a%20b%22c%3Cd%3Ee%5Cf%5Eg%60h%7Bi%7Cj%7Dk"},
      {"https://x.example/\x01\x7f", "https://x.example/%01%7F"},
      {std::string("https://x.example/a\0b", 21), "https://x.example/a%00b"},
      {std::string("\0https://x.example/", 19), "https://x.example/"},
      {"https://x.example/caf\xc3\xa9?q=\xe2\x82\xac#\xc3\xa9",
       "https://x.example/caf%C3%A9?q=%E2%82%AC#%C3%A9"},
      {"https://x.example/%41%zz%?a=[1]&b='c'#!$&()*+,;=:@",
       "https://x.example/%41%zz%?a=[1]&b='c'#!$&()*+,;=:@"},
      {"HTTP://X.example:8080/", "HTTP://X.example:8080/"},
      // The host keeps its letters: the client maps it to its ASCII form.
      {"https://b\xc3\xbc"
       "cher.example/\xc3\xbc",
       "https://b\xc3\xbc"
       "cher.example/%C3%BC"},
      // Only the host: a user name and password are encoded like the path.
      {"https://\xc3\xbc:p\xc3\xa9@b\xc3\xbc"
       "cher.example/",
       "https://%C3%BC:p%C3%A9@b\xc3\xbc"
       "cher.example/"},
  };
  for (const Sent& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(client_link(c.link), c.sent);
  }
}

TEST(ClientLink, RefusesWhatIsNoAbsoluteHttpLink) {
  const std::string refused[] = {"",
                                 "   ",
                                 "/offer/x\" title=\"X",
                                 "offer/x",
                                 "//x.example/a",
                                 "x.example/a",
                                 "file:///etc/passwd",
                                 "ftp://x.example/",
                                 "dict://x.example/",
                                 "gopher://x.example/",
                                 "javascript:alert(1)",
                                 "https:x.example",
                                 "https://x.example:99999999/",
                                 "https://x example/"};
  for (const std::string& link : refused) {
    SCOPED_TRACE(link);
    EXPECT_EQ(client_link(link), std::nullopt);
  }
}

}  // namespace
}  // namespace zab::fetch
