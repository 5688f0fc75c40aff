#include "collect/collection_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "collect/card_site.h"
#include "collect/offer_site.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/fake_web.h"
#include "tests/support/sites.h"

namespace zab::collect {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::card_course_link;
using testing::card_go_link;
using testing::course_link;
using testing::offer_link;

const std::string kTimeOutLine =
    std::string("[-]Timed Out Failed to Fetch coupons from ") + settings::kOfferSiteDomain + "\n";

// Runs the collection with its console output captured.
struct Outcome {
  LinkList links;
  std::string output;
};
Outcome collect_all() {
  testing::CaptureStdout captured;
  LinkList links = main();
  return Outcome{std::move(links), captured.text()};
}

TEST(CollectionRun, RunsTheJobsInOrderAndKeepsTheirLinksInOrder) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {"b", "a"});
  testing::serve_offer_listing(web, 2, {"c"});
  testing::serve_card_site(web, {"d"});
  const Outcome outcome = collect_all();
  EXPECT_THAT(outcome.links,
              ElementsAre(course_link("b"), course_link("a"), course_link("c"), course_link("d")));
  EXPECT_THAT(web.requests(),
              ElementsAre(offer_listing_link(1), offer_link("b"), offer_link("a"),
                          offer_listing_link(2), offer_link("c"), card_site_start_page(),
                          card_course_link("d"), card_go_link("d")));
  EXPECT_EQ(outcome.output, "");
}

TEST(CollectionRun, RemovesDuplicatesKeepingEachFirstOccurrence) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {"x", "y", "x"});
  testing::serve_offer_listing(web, 2, {"y", "z"});
  testing::serve_card_site(web, {"z", "w", "x"});
  EXPECT_THAT(collect_all().links,
              ElementsAre(course_link("x"), course_link("y"), course_link("z"), course_link("w")));
}

TEST(CollectionRun, JobsThatFindNothingGiveAnEmptyResult) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {});
  testing::serve_offer_listing(web, 2, {});
  testing::serve_card_site(web, {});
  const Outcome outcome = collect_all();
  EXPECT_THAT(outcome.links, IsEmpty());
  EXPECT_EQ(outcome.output, "");
}

TEST(CollectionRun, ATimeOutOnPageOneSkipsPageTwoButNotTheCardSite) {
  testing::FakeWeb web;
  web.fail(offer_listing_link(1), fetch::FailureKind::kReadTimeout);
  testing::serve_offer_listing(web, 2, {"c"});
  testing::serve_card_site(web, {"d"});
  const Outcome outcome = collect_all();
  EXPECT_EQ(outcome.output, kTimeOutLine);
  EXPECT_THAT(outcome.links, ElementsAre(course_link("d")));
  EXPECT_THAT(web.requests(), ElementsAre(offer_listing_link(1), card_site_start_page(),
                                          card_course_link("d"), card_go_link("d")));
}

TEST(CollectionRun, ATimeOutOnPageTwoKeepsPageOnesLinks) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {"a"});
  web.fail(offer_listing_link(2), fetch::FailureKind::kReadTimeout);
  testing::serve_card_site(web, {"d"});
  const Outcome outcome = collect_all();
  EXPECT_EQ(outcome.output, kTimeOutLine);
  EXPECT_THAT(outcome.links, ElementsAre(course_link("a"), course_link("d")));
}

TEST(CollectionRun, OtherFailuresLeaveTheRunAndNothingIsSubmittedAfterThem) {
  for (const fetch::FailureKind kind :
       {fetch::FailureKind::kConnection, fetch::FailureKind::kOther}) {
    SCOPED_TRACE(static_cast<int>(kind));
    testing::FakeWeb web;
    testing::serve_offer_listing(web, 1, {"a", "b"});
    web.fail(offer_link("a"), kind);
    testing::serve_offer_listing(web, 2, {"c"});
    testing::serve_card_site(web, {"d"});
    testing::CaptureStdout captured;
    try {
      (void)main();
      ADD_FAILURE() << "no failure left the run";
    } catch (const fetch::FetchFailure& failure) {
      EXPECT_EQ(failure.kind(), kind);
    }
    EXPECT_THAT(web.requests(), ElementsAre(offer_listing_link(1), offer_link("a")));
    EXPECT_EQ(captured.text(), "");
  }
}

TEST(CollectionRun, ATimeOutOnTheCardSiteIsNotGuarded) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {"a"});
  testing::serve_offer_listing(web, 2, {});
  testing::serve_card_site(web, {"d", "e"});
  web.fail(card_go_link("d"), fetch::FailureKind::kReadTimeout);
  testing::CaptureStdout captured;
  EXPECT_THROW((void)main(), fetch::ReadTimeout);
  EXPECT_EQ(captured.text(), "");
}

}  // namespace
}  // namespace zab::collect
