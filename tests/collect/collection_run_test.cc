#include "collect/collection_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "collect/offer_site.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/fake_web.h"

namespace zab::collect {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kOfferHost = std::string("www.") + settings::kOfferSiteDomain;
const std::string kCourse = std::string("https://www.") + settings::kCoursePlatformDomain + "/course/";
const std::string kTimeOutLine =
    std::string("[-]Timed Out Failed to Fetch coupons from ") + settings::kOfferSiteDomain + "\n";

std::string offer(const std::string& name) { return "https://" + kOfferHost + "/offer/" + name; }

// Serves listing page `page` linking to one offer page per course, each leading to its course.
void serve_listing(testing::FakeWeb& web, int page, const std::vector<std::string>& courses) {
  std::string listing;
  for (const std::string& course : courses) {
    listing += "<a href=\"/offer/" + course + "\"\n";
    web.serve(offer(course), "<a href=\"" + kCourse + course + "\" target=\"_blank\">");
  }
  web.serve(offer_listing_link(page), listing);
}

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
  serve_listing(web, 1, {"b", "a"});
  serve_listing(web, 2, {"c"});
  const Outcome outcome = collect_all();
  EXPECT_THAT(outcome.links, ElementsAre(kCourse + "b", kCourse + "a", kCourse + "c"));
  EXPECT_THAT(web.requests(), ElementsAre(offer_listing_link(1), offer("b"), offer("a"),
                                          offer_listing_link(2), offer("c")));
  EXPECT_EQ(outcome.output, "");
}

TEST(CollectionRun, RemovesDuplicatesKeepingEachFirstOccurrence) {
  testing::FakeWeb web;
  serve_listing(web, 1, {"x", "y", "x"});
  serve_listing(web, 2, {"y", "z"});
  EXPECT_THAT(collect_all().links, ElementsAre(kCourse + "x", kCourse + "y", kCourse + "z"));
}

TEST(CollectionRun, JobsThatFindNothingGiveAnEmptyResult) {
  testing::FakeWeb web;
  serve_listing(web, 1, {});
  serve_listing(web, 2, {});
  const Outcome outcome = collect_all();
  EXPECT_THAT(outcome.links, IsEmpty());
  EXPECT_EQ(outcome.output, "");
}

TEST(CollectionRun, ATimeOutOnPageOneSkipsPageTwo) {
  testing::FakeWeb web;
  web.fail(offer_listing_link(1), fetch::FailureKind::kReadTimeout);
  serve_listing(web, 2, {"c"});
  const Outcome outcome = collect_all();
  EXPECT_EQ(outcome.output, kTimeOutLine);
  EXPECT_THAT(outcome.links, IsEmpty());
  EXPECT_THAT(web.requests(), ElementsAre(offer_listing_link(1)));
}

TEST(CollectionRun, ATimeOutOnPageTwoKeepsPageOnesLinks) {
  testing::FakeWeb web;
  serve_listing(web, 1, {"a"});
  web.fail(offer_listing_link(2), fetch::FailureKind::kReadTimeout);
  const Outcome outcome = collect_all();
  EXPECT_EQ(outcome.output, kTimeOutLine);
  EXPECT_THAT(outcome.links, ElementsAre(kCourse + "a"));
}

TEST(CollectionRun, OtherFailuresLeaveTheRunAndNothingIsSubmittedAfterThem) {
  for (const fetch::FailureKind kind : {fetch::FailureKind::kConnection, fetch::FailureKind::kOther}) {
    SCOPED_TRACE(static_cast<int>(kind));
    testing::FakeWeb web;
    serve_listing(web, 1, {"a", "b"});
    web.fail(offer("a"), kind);
    serve_listing(web, 2, {"c"});
    testing::CaptureStdout captured;
    try {
      (void)main();
      ADD_FAILURE() << "no failure left the run";
    } catch (const fetch::FetchFailure& failure) {
      EXPECT_EQ(failure.kind(), kind);
    }
    EXPECT_THAT(web.requests(), ElementsAre(offer_listing_link(1), offer("a")));
    EXPECT_EQ(captured.text(), "");
  }
}

}  // namespace
}  // namespace zab::collect
