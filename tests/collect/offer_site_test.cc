/*
 * Runs the offer site's job on pages from a fake web and fixes how links are cut out of plain
 * text: offer paths from a listing page, then a course link from each offer page. A test first
 * serves its pages, then calls get_offer_coupons with the number of one listing page, and judges
 * the links returned, the requests recorded, or both. The fake web is not passed to that call, so
 * it has to be alive while the call runs. Each test or table case makes a new one, which keeps
 * pages and requests from carrying over.
 */
#include "collect/offer_site.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "tests/support/fake_web.h"
#include "tests/support/no_progress.h"

namespace zab::collect {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The hosts come from the build settings, so the expectations follow a changed domain. The
// std::string around the first operand is what makes + join text.
const std::string kHost = std::string("www.") + settings::kOfferSiteDomain;
const std::string kCourseHost = std::string("www.") + settings::kCoursePlatformDomain;
const std::string kBareCourseHost = settings::kCoursePlatformDomain;

// Spells the link out instead of calling offer_listing_link, so a change to the real link shows up
// as a request for a page that is not served.
std::string listing(int page) {
  return "https://" + kHost + "/free-courses/?page=" + std::to_string(page);
}
std::string offer(const std::string& path) { return "https://" + kHost + path; }
std::string upper_cased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}
// The quote followed by " target" is part of what the course match looks for, so a page built
// without this helper has to supply it to give a link.
std::string course_anchor(const std::string& host, const std::string& path) {
  return "<a href=\"https://" + host + "/course/" + path + "\" target=\"_blank\">Enroll</a>";
}

TEST(OfferSite, ListingLinkCarriesThePageNumber) {
  EXPECT_EQ(offer_listing_link(1), listing(1));
  // Written out in full, so that a mistake in listing() cannot hide the same mistake in the
  // function.
  EXPECT_EQ(offer_listing_link(2), "https://" + kHost + "/free-courses/?page=2");
}

TEST(OfferSite, TakesOneOfferPathPerLineUpToItsLastQuote) {
  struct Case {
    const char* why;
    std::string page;
    // In the form in which the client requests them, percent-encoded where needed, and in page
    // order.
    std::vector<std::string> offer_links;
  };
  // A match starts at /offe and runs to the last quote before the newline. On the line with two
  // anchors it takes /offer/a"><a href="/offer/b as one path, and the request has %22 for each
  // quote, %3E and %3C for the angle brackets and %20 for the space. Capitals matter in /offe but
  // are kept in what follows it.
  const Case cases[] = {
      {"one href per line",
       "<a href=\"/offer/python\">P</a>\n<a href=\"/offer/rust\">R</a>\n",
       {offer("/offer/python"), offer("/offer/rust")}},
      {"the path ends at the href's quote when it is the line's last",
       "<li><a class=c href=\"/offer/go-basics\"\n",
       {offer("/offer/go-basics")}},
      // Such paths hold characters that a link may not; the client sends them percent-encoded.
      {"two paths on a line make one link up to the line's last quote",
       "<a href=\"/offer/a\"><a href=\"/offer/b\">\n",
       {offer("/offer/a%22%3E%3Ca%20href=%22/offer/b")}},
      {"an href followed by other attributes runs to the line's last quote",
       "<li><a href=\"/offer/x\" title=\"X\">X</a></li>\n",
       {offer("/offer/x%22%20title=%22X")}},
      {"no quote after the path on its line: no link",
       "see /offer/x here\n\"/offerz\"\n",
       {offer("/offerz")}},
      {"/offe followed by a quote is the path /offe", "\"/offe\"", {offer("/offe")}},
      {"a carriage return does not end a line",
       "\"/offer/a\r\n\"/offer/b\"\r\n",
       {offer("/offer/b")}},
      {"a carriage return inside a line stays in the path, which the client drops",
       "\"/offer/a\rb\"\n",
       {offer("/offer/ab")}},
      {"/OFFER in capitals is no offer path", "<a href=\"/OFFER/x\">\n\"/Offer/y\"\n", {}},
      {"the path keeps the capitals that follow /offer",
       "<a href=\"/offer/Python-COURSE\">\n",
       {offer("/offer/Python-COURSE")}},
      {"no match at all", "<html><body>nothing offered</body></html>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::FakeWeb web;
    web.serve(listing(1), c.page);
    // The offer pages are empty, so no coupon comes back, and what was matched shows in the
    // requests alone.
    for (const std::string& link : c.offer_links) web.serve(link, "");
    EXPECT_THAT(get_offer_coupons(1, testing::no_progress()), IsEmpty());
    // The listing is fetched first and then the offers. The whole list is compared, so an extra
    // request fails as a missing one does.
    std::vector<std::string> expected{listing(1)};
    expected.insert(expected.end(), c.offer_links.begin(), c.offer_links.end());
    EXPECT_THAT(web.requests(), ElementsAreArray(expected));
  }
}

TEST(OfferSite, TakesTheCourseLinkOfTheWwwFormFirst) {
  struct Case {
    const char* why;
    std::string page;
    std::vector<std::string> coupons;
  };
  const std::string www = "https://" + kCourseHost + "/course/";
  const std::string bare = "https://" + kBareCourseHost + "/course/";
  // The www form is looked for in the whole page before the bare form counts. Its match is greedy
  // too: two anchors on a line give one link, from the first address to the last quote that has "
  // target" after it. Rows about capitals put both forms on the page, so that neither can stand in
  // for the other, except where the bare form is meant to be found.
  const Case cases[] = {
      {"www form",
       course_anchor(kCourseHost, "js/?couponCode=FREE"),
       {www + "js/?couponCode=FREE"}},
      {"bare form", course_anchor(kBareCourseHost, "js/"), {bare + "js/"}},
      {"www form wins even when the bare form stands earlier",
       course_anchor(kBareCourseHost, "early/") + "\n" + course_anchor(kCourseHost, "late/"),
       {www + "late/"}},
      {"runs to the last quote followed by ' target' on its line",
       "<a href=\"" + www + "a\" target=1><a href=\"" + www + "b\" target=2>",
       {www + "a\" target=1><a href=\"" + www + "b"}},
      {"character references stay as written",
       "<a href=\"" + www + "x/?a=1&amp;b=2\" target=\"_blank\">",
       {www + "x/?a=1&amp;b=2"}},
      {"/course needs no slash after it",
       "<a href=\"" + www + "s-python\" target=\"_blank\">",
       {www + "s-python"}},
      {"the host's dots match any character",
       "<a href=\"https://wwwX" + std::string(settings::kCoursePlatformDomain) +
           "/course/z\" target=\"_blank\">",
       {"https://wwwX" + std::string(settings::kCoursePlatformDomain) + "/course/z"}},
      {"a link without ' target' after it does not count", "<a href=\"" + www + "x\">", {}},
      {"HREF= in capitals does not count",
       "<a HREF=\"" + www + "x\" target=\"_blank\">\n<a HREF=\"" + bare + "y\" target=\"_blank\">",
       {}},
      {"/COURSE/ in capitals does not count",
       "<a href=\"https://" + kCourseHost + "/COURSE/x\" target=\"_blank\">\n<a href=\"https://" +
           kBareCourseHost + "/COURSE/y\" target=\"_blank\">",
       {}},
      {"the host in capitals does not count",
       course_anchor(upper_cased(kCourseHost), "x") + "\n" +
           course_anchor(upper_cased(kBareCourseHost), "y"),
       {}},
      {"capitals in the host of the www form leave the bare form to be found",
       course_anchor(upper_cased(kCourseHost), "x") + "\n" + course_anchor(kBareCourseHost, "y"),
       {bare + "y"}},
      {"the course path keeps its capitals",
       course_anchor(kCourseHost, "Python-COURSE/?couponCode=FREE"),
       {www + "Python-COURSE/?couponCode=FREE"}},
      {"neither form: nothing, silently", "<p>This offer has expired.</p>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::FakeWeb web;
    // The path's closing quote is the last on its line, so exactly one offer page is fetched and
    // any coupon comes from the case's page.
    web.serve(listing(1), "<a href=\"/offer/one\"\n");
    web.serve(offer("/offer/one"), c.page);
    EXPECT_THAT(get_offer_coupons(1, testing::no_progress()), ElementsAreArray(c.coupons));
  }
}

TEST(OfferSite, FetchesOfferPagesInListingOrderAndKeepsDuplicates) {
  testing::FakeWeb web;
  // The argument picks listing page 2 and is no count of pages: page 1 is not requested. The four
  // paths lead to b, a, b and a page without a course link.
  web.serve(listing(2), "\"/offer/b\"\n\"/offer/a\"\n\"/offer/b\"\n\"/offer/none\"\n");
  web.serve(offer("/offer/a"), course_anchor(kCourseHost, "a/"));
  web.serve(offer("/offer/b"), course_anchor(kCourseHost, "b/"));
  web.serve(offer("/offer/none"), "404 Not Found");
  const std::string www = "https://" + kCourseHost + "/course/";
  EXPECT_THAT(get_offer_coupons(2, testing::no_progress()),
              ElementsAre(www + "b/", www + "a/", www + "b/"));
  // The repeated /offer/b is fetched a second time rather than answered from the first visit,
  // which makes five requests.
  EXPECT_THAT(web.requests(), ElementsAre(listing(2), offer("/offer/b"), offer("/offer/a"),
                                          offer("/offer/b"), offer("/offer/none")));
}

TEST(OfferSite, AFetchFailureEndsTheJobAtOnce) {
  testing::FakeWeb web;
  web.serve(listing(1), "\"/offer/a\"\n\"/offer/b\"\n\"/offer/c\"\n");
  web.serve(offer("/offer/a"), course_anchor(kCourseHost, "a/"));
  // The failure sits in the middle, so the page before it has already given a coupon and the page
  // after it is still due.
  web.fail(offer("/offer/b"), fetch::FailureKind::kReadTimeout);
  // The coupon from /offer/a is lost to the caller, because the exception takes the place of the
  // returned list.
  EXPECT_THROW((void)get_offer_coupons(1, testing::no_progress()), fetch::ReadTimeout);
  EXPECT_THAT(web.requests(), ElementsAre(listing(1), offer("/offer/a"), offer("/offer/b")));
}

TEST(OfferSite, HostilePagesGiveAResultWithoutCrashing) {
  testing::FakeWeb web;
  std::string page(4 << 20, 'x');                  // megabytes on one line
  const char tail[] = "\0\xff\xfe\"/offer/\0z\"";  // NUL bytes, invalid UTF-8
  // The length is given because the text starts with a NUL; the 1 taken off is the literal's own
  // terminator, so 14 of its 15 bytes are added.
  page.append(tail, sizeof tail - 1);
  web.serve(listing(1), page);
  // The NUL in the path is requested as %00. The page is a million slashes ending in /course, with
  // no quote and no " target", so no link can be completed.
  web.serve(offer("/offer/%00z"), std::string(1 << 20, '/') + "/course");
  EXPECT_THAT(get_offer_coupons(1, testing::no_progress()), IsEmpty());
  // An empty result alone would also fit a listing in which nothing was found; the second request
  // shows that the path behind the odd bytes was read.
  EXPECT_EQ(web.requests().size(), 2u);
}

}  // namespace
}  // namespace zab::collect
