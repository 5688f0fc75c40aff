/*
 * Runs the whole collection through main() against a FakeWeb and checks the links, the requests,
 * the events told to a Progress and that nothing reaches standard output. The expected order is
 * offer listing page one with its offers, page two with its offers, then the card site; the links
 * are joined in that order and repeats dropped. A read time-out on an offer listing page becomes a
 * message and the run goes on with the card site, while the other failures tested leave main() as
 * exceptions. Three Progress classes record different parts of what is told, each under a mutex.
 */
#include "collect/collection_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "collect/card_site.h"
#include "collect/offer_site.h"
#include "collect/progress.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/fake_web.h"
#include "tests/support/no_progress.h"
#include "tests/support/sites.h"

namespace zab::collect {
namespace {

using testing::card_course_link;
using testing::card_go_link;
using testing::course_link;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::offer_link;

// Ends in a line feed to match what MessageLog stores; a test that looks at the bare message has
// to cut it off.
const std::string kTimeOutLine =
    std::string("[-]Timed Out Failed to Fetch coupons from ") + settings::kOfferSiteDomain + "\n";

// The message lines a run tells of, each with the line end the program prints it with.
class MessageLog final : public Progress {
 public:
  void site_started(Site) override {}
  void pages_known(PageKind, std::size_t) override {}
  void page_done(PageKind) override {}
  void message(std::string_view line) override {
    // The mutex is held for the whole append, so the lines of two threads could not mix.
    const std::lock_guard<std::mutex> lock(mutex_);
    text_ += std::string(line) + "\n";
  }
  std::string text() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, not a reference that could be read while a message is
    // added.
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// Runs the collection; its output is the message lines it tells of, since it prints nothing itself.
struct Outcome {
  LinkList links;
  std::string output;
};
Outcome collect_all() {
  // Capturing has to begin before the run, or early output would be missed.
  testing::CaptureStdout captured;
  MessageLog messages;
  // This is the main() of zab::collect, an ordinary function that takes a Progress and returns the
  // links, not the program's entry point.
  LinkList links = main(messages);
  EXPECT_EQ(captured.text(), "");
  return Outcome{std::move(links), messages.text()};
}

TEST(CollectionRun, RunsTheJobsInOrderAndKeepsTheirLinksInOrder) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {"b", "a"});
  testing::serve_offer_listing(web, 2, {"c"});
  testing::serve_card_site(web, {"d"});
  const Outcome outcome = collect_all();
  EXPECT_THAT(outcome.links,
              ElementsAre(course_link("b"), course_link("a"), course_link("c"), course_link("d")));
  // The offers of page one are read before listing page two is asked for, so the jobs run one
  // after another rather than listings first.
  EXPECT_THAT(web.requests(),
              ElementsAre(offer_listing_link(1), offer_link("b"), offer_link("a"),
                          offer_listing_link(2), offer_link("c"), card_site_start_page(),
                          card_course_link("d"), card_go_link("d")));
  EXPECT_EQ(outcome.output, "");
}

TEST(CollectionRun, RemovesDuplicatesKeepingEachFirstOccurrence) {
  testing::FakeWeb web;
  // Repeats occur within one page (x), between the two listing pages (y) and between the sites (z
  // and x). Joined, the links are x y x y z z w x, and keeping each first one leaves x y z w.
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
  // Page two is served although it must not be read: its absence from the requests then shows that
  // it was skipped, not that it failed.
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
  // "a" was collected by the job for page one, which had finished, so the time-out in the next job
  // does not take it away.
  EXPECT_THAT(outcome.links, ElementsAre(course_link("a"), course_link("d")));
}

TEST(CollectionRun, OtherFailuresLeaveTheRunAndNothingIsSubmittedAfterThem) {
  for (const fetch::FailureKind kind :
       {fetch::FailureKind::kConnection, fetch::FailureKind::kOther}) {
    // FailureKind is an enum, so the trace shows its number to tell which round failed.
    SCOPED_TRACE(static_cast<int>(kind));
    testing::FakeWeb web;
    testing::serve_offer_listing(web, 1, {"a", "b"});
    // The first offer of page one fails while everything after it is served. Offer "b", page two
    // and the card site must then all be missing from the requests.
    web.fail(offer_link("a"), kind);
    testing::serve_offer_listing(web, 2, {"c"});
    testing::serve_card_site(web, {"d"});
    testing::CaptureStdout captured;
    try {
      (void)main(testing::no_progress());
      ADD_FAILURE() << "no failure left the run";
    } catch (const fetch::FetchFailure& failure) {
      // Both kinds are caught by their base class, so kind() is what tells them apart.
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
  // The links of "a" are already collected by now, but the exception leaves main() and no list is
  // returned. The same kind of failure on a listing page would have become a message.
  web.fail(card_go_link("d"), fetch::FailureKind::kReadTimeout);
  testing::CaptureStdout captured;
  EXPECT_THROW((void)main(testing::no_progress()), fetch::ReadTimeout);
  EXPECT_EQ(captured.text(), "");
}

// The events a run tells of, one line each, in the order they came.
class RecordingProgress final : public Progress {
 public:
  void site_started(Site site) override {
    record(site == Site::kOffer ? "offer site" : "card site");
  }
  void pages_known(PageKind kind, std::size_t count) override {
    // Gives texts such as "2 listing known", so one string comparison checks both the count and
    // the kind.
    record(std::to_string(count) + " " + name(kind) + " known");
  }
  void page_done(PageKind kind) override { record(name(kind) + " done"); }
  void message(std::string_view line) override { record("message " + std::string(line)); }

  std::vector<std::string> events() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  static std::string name(PageKind kind) {
    // There is no default label, so compilers can warn when a new PageKind is left out. The "?"
    // below covers values outside the cases.
    switch (kind) {
      case PageKind::kListing:
        return "listing";
      case PageKind::kOffer:
        return "offer";
      case PageKind::kStart:
        return "start";
      case PageKind::kCourse:
        return "course";
      case PageKind::kGo:
        return "go";
    }
    return "?";
  }
  void record(std::string event) {
    const std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }

  std::mutex mutex_;
  std::vector<std::string> events_;
};

// The listing count is told once, before either listing is read, while an offer count follows each
// listing as it becomes known. Page two has no offers and still tells "0 offer known". On the card
// site each stage tells its count before its first page is done.
TEST(CollectionRunProgress, EachSiteItsPagesKnownAndEachPageDoneAsTheJobsReadThem) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {"a", "b"});
  testing::serve_offer_listing(web, 2, {});
  testing::serve_card_site(web, {"c", "d"});
  RecordingProgress progress;
  testing::CaptureStdout captured;
  EXPECT_THAT(main(progress),
              ElementsAre(course_link("a"), course_link("b"), course_link("c"), course_link("d")));
  EXPECT_THAT(progress.events(),
              ElementsAre("offer site", "2 listing known", "listing done", "2 offer known",
                          "offer done", "offer done", "listing done", "0 offer known", "card site",
                          "1 start known", "start done", "2 course known", "course done",
                          "course done", "2 go known", "go done", "go done"));
  EXPECT_EQ(captured.text(), "");
}

TEST(CollectionRunProgress, TheTimeOutLineGoesToTheProgressAndAFailureEndsTheEvents) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {"a"});
  web.fail(offer_listing_link(2), fetch::FailureKind::kReadTimeout);
  testing::serve_card_site(web, {"c", "d"});
  web.fail(card_course_link("d"), fetch::FailureKind::kOther);
  RecordingProgress progress;
  testing::CaptureStdout captured;
  EXPECT_THROW((void)main(progress), fetch::FetchFailure);
  // The timed-out listing gives no "listing done", and its message comes before "card site".
  // Course "c" is done and "d" fails, which leaves a single "course done" and no go stage. The
  // substr() drops the line feed, which the message itself does not carry.
  EXPECT_THAT(
      progress.events(),
      ElementsAre("offer site", "2 listing known", "listing done", "1 offer known", "offer done",
                  "message " + kTimeOutLine.substr(0, kTimeOutLine.size() - 1), "card site",
                  "1 start known", "start done", "2 course known", "course done"));
  EXPECT_EQ(captured.text(), "");
}

// Whether each site_started() and message() call came on the thread that ran the collection.
class CallsOnTheCaller final : public Progress {
 public:
  void site_started(Site) override { record(sites_); }
  void pages_known(PageKind, std::size_t) override {}
  void page_done(PageKind) override {}
  void message(std::string_view) override { record(messages_); }

  std::vector<bool> sites() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sites_;
  }
  std::vector<bool> messages() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }

 private:
  // Takes the list to add to by reference, so both kinds of call share one lock and one
  // comparison. A false entry means the call came from another thread.
  void record(std::vector<bool>& calls) {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back(std::this_thread::get_id() == caller_);
  }

  // Set when the object is constructed, so it must be created on the same thread that then calls
  // main().
  const std::thread::id caller_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::vector<bool> sites_;
  std::vector<bool> messages_;
};

// The driver writes the message lines with print_line(), which takes the main thread only.
TEST(CollectionRunProgress, SitesAndMessagesComeOnTheCallersThread) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {"a"});
  // The time-out is there to produce a message; without one there would be no message() call to
  // check.
  web.fail(offer_listing_link(2), fetch::FailureKind::kReadTimeout);
  testing::serve_card_site(web, {"c"});
  CallsOnTheCaller progress;
  testing::CaptureStdout captured;
  EXPECT_THAT(main(progress), ElementsAre(course_link("a"), course_link("c")));
  // The lengths count too: one entry for each of the two sites and one for the time-out, so a call
  // that never came fails the test just as one from the wrong thread does.
  EXPECT_THAT(progress.sites(), ElementsAre(true, true));
  EXPECT_THAT(progress.messages(), ElementsAre(true));
}

}  // namespace
}  // namespace zab::collect
