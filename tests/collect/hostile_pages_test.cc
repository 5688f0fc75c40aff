// Go pages that no honest site serves, fetched by the real client from a server on loopback and
// read by the card site's last stage: each gives its link or nothing, and none ends the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/card_site.h"
#include "tests/support/loopback_server.h"
#include "tests/support/no_progress.h"

namespace zab::collect {
namespace {

using ::testing::ElementsAreArray;
using testing::loopback::http_response;
using testing::loopback::LoopbackServer;

// Each page in the table puts its link after this opening tag, and none closes it. As a
// std::string rather than a literal it can head a chain of + with literals.
const std::string kBox = "<div class=\"ui segment\">";

struct Case {
  const char* why;
  // Empty means that the server sends no Content-Type header at all, which is what leaves the
  // charset to detection.
  std::string content_type;
  std::string go_page;
  std::vector<std::string> coupons;
};

std::vector<Case> hostile_pages() {
  std::string nested;
  // Five million bytes of elements that are never closed, so the link lies a million levels deep;
  // reading that takes code that does not use stack for each level.
  for (int i = 0; i < 1'000'000; ++i) nested += "<div>";
  std::string many_attributes = kBox + "<a";
  // The names a0 to a99999 all differ, so none can be dropped as a repeat, and the href is added
  // after the last of them.
  for (int i = 0; i < 100'000; ++i) many_attributes += " a" + std::to_string(i) + "=1";
  const std::string long_link = "https://c.example/" + std::string(16 << 20, 'x');
  const std::string html = "text/html";
  // Expected links are UTF-8. The byte e9 becomes c3 a9 when the page is read as Latin-1, and ef
  // bf bd, the replacement character, when it is read as UTF-8. The NUL row passes its length, 33,
  // because a string made from the pointer alone would stop at the first NUL.
  return {
      {"a million nested elements",
       html,
       nested + kBox + "<a href=\"https://c.example/deep\">",
       {"https://c.example/deep"}},
      {"an attribute value of 16 MB", html, kBox + "<a href=\"" + long_link + "\">", {long_link}},
      {"100,000 attributes on one element",
       html,
       many_attributes + " href=\"https://c.example/many\">",
       {"https://c.example/many"}},
      {"NUL bytes",
       html,
       kBox + std::string("<a href=\"https://c.example/\0x\">\0", 33),
       {"https://c.example/\xef\xbf\xbdx"}},
      {"invalid UTF-8 declared as UTF-8",
       html + "; charset=utf-8",
       kBox + "<a href=\"https://c.example/caf\xe9\">",
       {"https://c.example/caf\xef\xbf\xbd"}},
      {"invalid UTF-8 under an unknown charset",
       html + "; charset=no-such-charset",
       kBox + "<a href=\"https://c.example/caf\xe9\">",
       {"https://c.example/caf\xef\xbf\xbd"}},
      {"a text type without charset is Latin-1",
       html,
       kBox + "<a href=\"https://c.example/caf\xe9\">",
       {"https://c.example/caf\xc3\xa9"}},
      {"no type: well-formed UTF-8 is detected as such",
       "",
       kBox + "<a href=\"https://c.example/caf\xc3\xa9\">",
       {"https://c.example/caf\xc3\xa9"}},
      {"the page ends inside a tag", html, kBox + "<a href=\"https://c.example/x\"", {}},
      {"the page ends inside an attribute value", html, kBox + "<a href=\"https://c.example/x", {}},
      {"the page ends inside a comment", html, kBox + "<!-- <a href=\"https://c.example/x\">", {}},
      {"the page ends inside a script",
       html,
       kBox + "<script><a href=\"https://c.example/x\">",
       {}},
  };
}

TEST(HostilePages, EachGivesItsLinkOrNothing) {
  testing::loopback::ignore_proxy_environment();
  for (const Case& c : hostile_pages()) {
    SCOPED_TRACE(c.why);
    // Each case gets its own server with one scripted response, so no case can be answered with
    // another's page.
    LoopbackServer server;
    const std::vector<std::string> headers =
        c.content_type.empty() ? std::vector<std::string>{}
                               : std::vector<std::string>{"Content-Type: " + c.content_type};
    server.start({{http_response("200 OK", headers, c.go_page)}});
    EXPECT_THAT(get_coupons({server.url("/go")}, testing::no_progress()),
                ElementsAreArray(c.coupons));
  }
}

// Detection may take bytes that are no UTF-8 for any charset it likes; the link is still read.
TEST(HostilePages, InvalidUtf8UnderDetectionGivesTheLinkInTheGuessedCharset) {
  testing::loopback::ignore_proxy_environment();
  LoopbackServer server;
  // The pair c3 a9 is well-formed, but the c3 before the closing quote starts a sequence that
  // never ends, so the page as a whole is no UTF-8.
  server.start(
      {{http_response("200 OK", {}, kBox + "<a href=\"https://c.example/caf\xc3\xa9\xc3\">")}});
  const LinkList coupons = get_coupons({server.url("/go")}, testing::no_progress());
  // Fatal, since the lines below index the first link.
  ASSERT_EQ(coupons.size(), 1u);
  EXPECT_TRUE(coupons[0].starts_with("https://c.example/caf")) << coupons[0];
  // The guessed charset decides the exact bytes, so the length alone is checked: the three bytes
  // after "caf" must leave at least three, giving 24 or more in all.
  EXPECT_GT(coupons[0].size(), std::string("https://c.example/caf").size() + 2);
}

}  // namespace
}  // namespace zab::collect
