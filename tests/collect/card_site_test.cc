/*
 * Runs the card-site collector against a scripted web and checks both the links it returns and the
 * requests it makes, in order. get_links goes from the start page to course pages, from those to
 * go pages, and from those to coupon links; get_coupons is the last of these steps called alone. A
 * test first builds a FakeWeb and gives it pages, then calls the collector. The collector is not
 * handed the fake, so the fake must exist before the call and outlive it.
 */
#include "collect/card_site.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "tests/support/fake_web.h"
#include "tests/support/no_progress.h"
#include "tests/support/sites.h"

namespace zab::collect {
namespace {

using testing::card_course_link;
using testing::card_go_link;
using testing::course_link;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Built from the host setting, so the expected requests follow a changed host without edits here.
const std::string kStart = std::string("https://") + settings::kCardSiteHost + "/language/english";

TEST(CardSite, StartPageIsTheEnglishListing) { EXPECT_EQ(card_site_start_page(), kStart); }

// Both course pages are asked for before either go page. Going down to the coupon of "one" before
// touching "two" would return the same links, so the request list is what pins the order.
TEST(CardSite, WalksEachStageWholeBeforeTheNext) {
  testing::FakeWeb web;
  testing::serve_card_site(web, {"one", "two"});
  EXPECT_THAT(get_links(kStart, testing::no_progress()),
              ElementsAre(course_link("one"), course_link("two")));
  EXPECT_THAT(web.requests(), ElementsAre(kStart, card_course_link("one"), card_course_link("two"),
                                          card_go_link("one"), card_go_link("two")));
}

// The class here is card-head, which must not pass for card-header.
TEST(CardSite, AStartPageWithoutCardHeadersEndsAfterOneFetch) {
  testing::FakeWeb web;
  web.serve(kStart, "<div class=\"card\"><a class=\"card-head\" href=\"/x\">x</a></div>");
  EXPECT_THAT(get_links(kStart, testing::no_progress()), IsEmpty());
  EXPECT_THAT(web.requests(), ElementsAre(kStart));
}

// Tag and attribute names match in either case, and card-header may stand anywhere in the class
// list. A missing, empty or blank href is skipped, but a repeated one is not merged: /course/a
// comes twice and is fetched twice.
TEST(CardSite, TakesTheHrefOfCardHeadersOfAnyTagAndClassList) {
  testing::FakeWeb web;
  web.serve(kStart,
            "<h5 class=\"card-header big\" href=\"/course/a\"></h5>"
            "<SPAN CLASS='x card-header' HREF=\"/course/b\"></SPAN>"
            "<div class=\"card-header\">no href: skipped</div>"
            "<div class=\"card-header\" href>empty: skipped</div>"
            "<div class=\"card-header\" href=\" \t\">only spaces: skipped</div>"
            "<a class=\"card-header\" href=\"/course/a\">again</a>");
  // The course pages are empty, so the walk finds no go link and ends after the second stage.
  for (const char* name : {"a", "b"}) web.serve(card_course_link(name), "");
  EXPECT_THAT(get_links(kStart, testing::no_progress()), IsEmpty());
  EXPECT_THAT(web.requests(), ElementsAre(kStart, card_course_link("a"), card_course_link("b"),
                                          card_course_link("a")));
}

TEST(CardSite, FindsTheLinkInsideTheBoxWithExactlyTheWantedClasses) {
  struct Case {
    const char* why;
    std::string go_page;
    // An empty list means that no coupon was found, while a list holding one empty text means that
    // a link was found and its href had no value.
    std::vector<std::string> coupons;
  };
  // The class list must be "ui" then "segment" and nothing else, with white space not counting: "
  // ui\n\tsegment " matches while "segment ui" does not.
  const Case cases[] = {
      {"exact classes, any whitespace",
       "<div class=\" ui\n\tsegment \"><a href=\"https://c.example/1\">x</a></div>",
       {"https://c.example/1"}},
      {"other order and one class more are passed over for a later exact box",
       "<div class=\"segment ui\"><a href=\"https://c.example/1\"></a></div>"
       "<div class=\"ui segment red\"><a href=\"https://c.example/2\"></a></div>"
       "<div class=\"ui segment\"><a href=\"https://c.example/3\"></a></div>",
       {"https://c.example/3"}},
      {"the first a in document order, nested deeper, before a later direct child",
       "<div class=\"ui segment\"><p><span><a href=\"https://c.example/deep\"></a></span></p>"
       "<a href=\"https://c.example/direct\"></a></div>",
       {"https://c.example/deep"}},
      {"an a inside a script is no element",
       "<div class=\"ui segment\"><script>'<a href=\"https://c.example/js\">'</script>"
       "<a href=\"https://c.example/real\"></a></div>",
       {"https://c.example/real"}},
      {"an escaped ampersand becomes a plain one",
       "<div class=\"ui segment\"><a href=\"https://c.example/c?a=1&amp;b=2\"></a></div>",
       {"https://c.example/c?a=1&b=2"}},
      {"an href without a value is the empty link, kept",
       "<div class=\"ui segment\"><a href>enroll</a></div>",
       {""}},
      {"a coupon link is taken as written, relative or not",
       "<div class=\"ui segment\"><a href=\"/course/x\"></a></div>",
       {"/course/x"}},
      {"no such box: nothing",
       "<div class=\"segment\"><a href=\"https://c.example/1\"></a></div>",
       {}},
      {"a box without an a: nothing", "<div class=\"ui segment\"><p>expired</p></div>", {}},
      {"an a without href: nothing", "<div class=\"ui segment\"><a name=x></a></div>", {}},
      {"an a after the box closed does not count",
       "<div class=\"ui segment\"></div><a href=\"https://c.example/out\"></a>",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::FakeWeb web;
    web.serve(card_go_link("g"), c.go_page);
    EXPECT_THAT(get_coupons({card_go_link("g")}, testing::no_progress()),
                ElementsAreArray(c.coupons));
  }
}

// The start page lies at /language/english, so ../course/a climbs from /language/ to /course/a,
// and the &amp; in its query is decoded before the request. The link that starts with // keeps the
// page's https and changes the host.
TEST(CardSite, ResolvesRelativeCourseAndGoLinksAgainstTheirPage) {
  testing::FakeWeb web;
  web.serve(kStart,
            "<a class=card-header href=\"../course/a?x=1&amp;y=2\"></a>"
            "<a class=card-header href=\"//other.example/c\"></a>");
  const std::string course_a =
      std::string("https://") + settings::kCardSiteHost + "/course/a?x=1&y=2";
  web.serve(course_a, "<div class=\"ui center aligned basic segment\"><a href=\"go/a\"></a></div>");
  // The href is empty, so this course page adds no go link. Resolved like the others, it would
  // name the page itself and cause a second request for it.
  web.serve("https://other.example/c",
            "<div class=\"ui center aligned basic segment\"><a href=\"\"></a></div>");
  // Resolving go/a replaces the last segment of /course/a?x=1&y=2 and drops the query, which gives
  // /course/go/a.
  const std::string go_a = std::string("https://") + settings::kCardSiteHost + "/course/go/a";
  web.serve(go_a, "<div class=\"ui segment\"><a href=\"https://c.example/a\"></a></div>");
  EXPECT_THAT(get_links(kStart, testing::no_progress()), ElementsAre("https://c.example/a"));
  EXPECT_THAT(web.requests(), ElementsAre(kStart, course_a, "https://other.example/c", go_a));
}

// Against /en/list/?sort=new, course/a becomes /en/list/course/a and ?page=2 replaces the query.
// Resolved against kStart, they would wrongly give /language/course/a and
// /language/english?page=2.
TEST(CardSite, ReadsLinksAgainstThePageTheyCameFromAfterItsRedirects) {
  testing::FakeWeb web;
  const std::string site = std::string("https://") + settings::kCardSiteHost;
  web.redirect(kStart, site + "/en/list/?sort=new");
  web.serve(site + "/en/list/?sort=new",
            "<a class=card-header href=\"course/a\"></a>"
            "<a class=card-header href=\"?page=2\"></a>"
            "<a class=card-header href=\" \n https://other.example/c d\t\"></a>");
  web.redirect(site + "/en/list/course/a", site + "/c/a/");
  // This page serves twice. As a course page, its first box holds #go, which leads back to the
  // page itself; fetched again as a go page, its "ui segment" box gives the coupon. The two class
  // lists differ, so neither stage takes the other's box.
  web.serve(site + "/c/a/",
            "<div class=\"ui center aligned basic segment\">"
            "<a href=\"#go\"></a></div><div class=\"ui segment\">"
            "<a href=\"https://c.example/a\"></a></div>");
  web.serve(site + "/en/list/?page=2", "");
  // White space around the href is trimmed, and the space inside it becomes %20.
  web.serve("https://other.example/c%20d", "");
  EXPECT_THAT(get_links(kStart, testing::no_progress()), ElementsAre("https://c.example/a"));
  // Requests are recorded under the link that was asked for, so the redirect target of the start
  // page is not in the list.
  EXPECT_THAT(web.requests(),
              ElementsAre(kStart, site + "/en/list/course/a", site + "/en/list/?page=2",
                          "https://other.example/c%20d", site + "/c/a/"));
}

TEST(CardSite, ALinkOfAnotherSchemeFailsWithoutARequest) {
  for (const char* link : {"file:///etc/passwd", "ftp://files.example/x", "javascript:void(0)",
                           "mailto:a@b.example"}) {
    SCOPED_TRACE(link);
    testing::FakeWeb web;
    web.serve(kStart, std::string("<a class=card-header href=\"") + link + "\"></a>");
    // EXPECT_THROW would give no access to the exception, and the link it carries must be checked
    // too. An exception of another type passes this handler and is reported by GoogleTest as a
    // failure.
    try {
      (void)get_links(kStart, testing::no_progress());
      ADD_FAILURE() << "no failure";
    } catch (const fetch::OtherFetchFailure& failure) {
      EXPECT_EQ(failure.link(), link);
    }
    EXPECT_THAT(web.requests(), ElementsAre(kStart));
  }
}

// The request list ends at the failing page. No go page is asked for, not even that of "one",
// whose course page had already loaded, and the caller gets the exception instead of a partial
// result.
TEST(CardSite, AFetchFailureEndsTheJob) {
  testing::FakeWeb web;
  testing::serve_card_site(web, {"one", "two"});
  web.fail(card_course_link("two"), fetch::FailureKind::kConnection);
  EXPECT_THROW((void)get_links(kStart, testing::no_progress()), fetch::ConnectionFailure);
  EXPECT_THAT(web.requests(),
              ElementsAre(kStart, card_course_link("one"), card_course_link("two")));
}

}  // namespace
}  // namespace zab::collect
