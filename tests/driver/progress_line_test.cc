/*
 * Checks how progress is put into words and drawn: status_text makes the line from a state,
 * MessagesOnly passes on messages and nothing else, and ProgressLine draws on a StatusConsole made
 * of three callbacks. The ProgressLine tests give it a console that records its calls under a
 * mutex, since drawing does not wait for the calls that report progress. An inner scope ends the
 * line's life before the last calls are read, because its destructor makes the final clear. One
 * test runs a whole collection while the console holds its writes.
 */
#include "driver/progress_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "collect/collection_run.h"
#include "collect/offer_site.h"
#include "tests/support/fake_web.h"
#include "tests/support/sites.h"

namespace zab::driver {
namespace {

using collect::PageKind;
using collect::Site;
using std::chrono::milliseconds;

// Each pair gives a kind and its count, done first and known second, so {1, 2} reads as 1/2. Kinds
// left out stay at 0/0.
ProgressState state_of(std::optional<Site> site,
                       std::vector<std::pair<PageKind, PageCount>> counts) {
  ProgressState state{site, {}};
  // The kind's enumerator value is its index in pages.
  for (const auto& [kind, count] : counts) state.pages[static_cast<std::size_t>(kind)] = count;
  return state;
}

TEST(StatusText, NamesTheSiteItsPagesDoneOfThoseKnownAndTheSecondsOnThePage) {
  struct Case {
    ProgressState state;
    milliseconds on_this_page;
    std::string expected;
  };
  // Seconds are rounded to one decimal, not cut: 2449 ms gives 2.4, and 123456 ms gives 123.5.
  // Without a site the text is empty, whatever the time.
  const Case cases[] = {
      {state_of(std::nullopt, {}), milliseconds(500), ""},
      {state_of(Site::kOffer, {{PageKind::kListing, {0, 2}}}), milliseconds(0),
       "[+] Reading the offer site: listing pages 0/2, offer pages 0/0 (0.0 s on this page)"},
      {state_of(Site::kOffer, {{PageKind::kListing, {1, 2}}, {PageKind::kOffer, {3, 7}}}),
       milliseconds(2449),
       "[+] Reading the offer site: listing pages 1/2, offer pages 3/7 (2.4 s on this page)"},
      {state_of(Site::kCard,
                {{PageKind::kStart, {1, 1}}, {PageKind::kCourse, {4, 6}}, {PageKind::kGo, {0, 0}}}),
       milliseconds(123456),
       "[+] Reading the card site: start page 1/1, course pages 4/6, go pages 0/0 "
       "(123.5 s on this page)"},
  };
  for (const Case& c : cases) EXPECT_EQ(status_text(c.state, c.on_this_page), c.expected);
}

TEST(MessagesOnly, WritesEachMessageLineAndNothingOfThePages) {
  std::vector<std::string> lines;
  // The line arrives as a view, so its text is copied into a string to outlast the call.
  MessagesOnly progress([&](std::string_view line) { lines.emplace_back(line); });
  progress.site_started(Site::kOffer);
  progress.pages_known(PageKind::kListing, 2);
  progress.page_done(PageKind::kListing);
  progress.message("[-]Timed Out");
  progress.site_started(Site::kCard);
  progress.message("");
  // The empty message counts as a line, while sites and pages leave no trace.
  EXPECT_THAT(lines, ::testing::ElementsAre("[-]Timed Out", ""));
}

// A console that records what is drawn on it, one entry per call.
class RecordingConsole {
 public:
  // The callbacks hold a pointer to this object, so it has to outlive the ProgressLine that gets
  // them; the tests declare it outside the inner scope.
  StatusConsole console() {
    return StatusConsole{[this](std::string_view text) { record("show " + std::string(text)); },
                         [this] { record("clear"); },
                         [this](std::string_view line) { record("line " + std::string(line)); }};
  }
  // Returns a copy made under the lock, so a test can walk through it while further calls are
  // recorded.
  std::vector<std::string> calls() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Waits, ten seconds at most, for a "show" call that starts with `prefix`.
  bool shows_within(const std::string& prefix) {
    for (int tries = 0; tries < 1000; ++tries) {
      // Searches all the calls so far, so a line that was soon replaced is still found.
      for (const std::string& call : calls()) {
        if (call.starts_with("show " + prefix)) return true;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }

 private:
  void record(std::string call) {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST(ProgressLine, DrawsTheProgressAndLeavesTheConsoleClearedAtTheEnd) {
  RecordingConsole recording;
  {
    ProgressLine line(recording.console());
    line.site_started(Site::kOffer);
    line.pages_known(PageKind::kListing, 2);
    line.page_done(PageKind::kListing);
    line.pages_known(PageKind::kOffer, 3);
    line.page_done(PageKind::kOffer);
    // The text stops at the bracket because the seconds after it vary. The wait is needed since
    // page_done returns without promising that its count has been drawn.
    EXPECT_TRUE(
        recording.shows_within("[+] Reading the offer site: listing pages 1/2, offer pages 1/3 ("));
    line.site_started(Site::kCard);
    line.pages_known(PageKind::kStart, 1);
    EXPECT_TRUE(recording.shows_within("[+] Reading the card site: start page 0/1,"));
  }
  const std::vector<std::string> calls = recording.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "clear");
  for (const std::string& call : calls)
    EXPECT_THAT(call, ::testing::Not(::testing::StartsWith("line")));
}

TEST(ProgressLine, AMessageLineTakesTheStatusLinesPlaceAndTheStatusLineComesBackUnderIt) {
  RecordingConsole recording;
  {
    ProgressLine line(recording.console());
    line.site_started(Site::kOffer);
    line.message("[-]Timed Out");
    // Read without waiting: by the time message() returns, the clear, the line and the new status
    // line have all been written.
    const std::vector<std::string> calls = recording.calls();
    const auto at = std::find(calls.begin(), calls.end(), "line [-]Timed Out");
    // These checks are fatal, because the entries before and after the found one are read next.
    ASSERT_NE(at, calls.end());
    ASSERT_NE(at, calls.begin());
    EXPECT_EQ(*(at - 1), "clear");
    ASSERT_NE(at + 1, calls.end());
    EXPECT_THAT(*(at + 1), ::testing::StartsWith("show [+] Reading the offer site:"));
  }
  EXPECT_EQ(recording.calls().back(), "clear");
}

TEST(ProgressLine, NothingIsShownBeforeTheFirstSite) {
  RecordingConsole recording;
  {
    ProgressLine line(recording.console());
    // Leaves time for a status line to appear wrongly; the single "clear" expected below is the
    // one made at the end.
    std::this_thread::sleep_for(milliseconds(250));
  }
  EXPECT_THAT(recording.calls(), ::testing::ElementsAre("clear"));
}

// A console whose writes wait until the test opens it, as a terminal's do after Ctrl-S or a Windows
// console's while a selection is held. It opens by itself after ten seconds, so that a run that
// waits on it fails instead of hanging; gave_up() then tells.
class BlockedConsole {
 public:
  StatusConsole console() {
    return StatusConsole{[this](std::string_view text) { write("show " + std::string(text)); },
                         [this] { write("clear"); },
                         [this](std::string_view line) { write("line " + std::string(line)); }};
  }
  // Whether a write is held, waiting ten seconds at most for one to come.
  bool holds_a_write() {
    // Returns at once if a write is already waiting, and false when ten seconds pass without one.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return waiting_ > 0; });
  }
  // Opens for good: writes that come later find open_ set and pass without waiting.
  void open() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  bool gave_up() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return gave_up_;
  }
  std::vector<std::string> calls() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  // Announces itself to holds_a_write, then waits for open() with the mutex released. The call is
  // recorded after the wait, so a held write is not yet in calls(). On a time-out it opens the
  // console itself, so later writes do not each wait ten seconds more.
  void write(std::string call) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; })) {
      gave_up_ = true;
      open_ = true;
    }
    --waiting_;
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  // Serves both directions, a write that has arrived and a console that has opened, hence
  // notify_all at both places.
  std::condition_variable changed_;
  bool open_ = false;
  bool gave_up_ = false;
  int waiting_ = 0;
  std::vector<std::string> calls_;
};

TEST(ProgressLine, TheCollectionReadsEveryPageWhileTheConsoleHoldsItsWrites) {
  testing::FakeWeb web;
  testing::serve_offer_listing(web, 1, {"a", "b"});
  testing::serve_offer_listing(web, 2, {"c"});
  testing::serve_card_site(web, {"d", "e"});
  BlockedConsole blocked;
  // The first page is read only once the status line's first write is held.
  bool held_before_the_first_page = false;
  // Takes the place of listing page 1 served above, with the same two offers, and blocks the first
  // fetch until a write is held.
  web.serve_computed(collect::offer_listing_link(1), [&] {
    held_before_the_first_page = blocked.holds_a_write();
    return std::string("<li><a href=\"/offer/a\"\n<li><a href=\"/offer/b\"\n");
  });
  {
    ProgressLine line(blocked.console());
    const collect::LinkList links = collect::main(line);
    EXPECT_TRUE(held_before_the_first_page);
    EXPECT_FALSE(blocked.gave_up());
    // Offers a, b and c and cards d and e give five links. The ten requests are two listings,
    // three offer pages, the card site's start page, two course pages and two go pages.
    EXPECT_EQ(links.size(), 5U);
    EXPECT_EQ(web.requests().size(), 10U);
    // Has to come before the message, which waits for its own writes and would otherwise stay held
    // until the console gave up.
    blocked.open();
    line.message("[+] After the release");
  }
  const std::vector<std::string> calls = blocked.calls();
  // The fewest possible are the held first write, a clear, the message, the status line under it
  // and the last clear.
  ASSERT_GE(calls.size(), 5U);
  EXPECT_THAT(calls.front(), ::testing::StartsWith("show [+] Reading the offer site:"));
  const auto at = std::find(calls.begin(), calls.end(), "line [+] After the release");
  ASSERT_NE(at, calls.end());
  ASSERT_NE(at, calls.begin());
  EXPECT_EQ(*(at - 1), "clear");
  ASSERT_NE(at + 1, calls.end());
  // The line drawn after the release shows the final counts, so progress made while the console
  // was held is not lost.
  EXPECT_THAT(*(at + 1), ::testing::StartsWith("show [+] Reading the card site: start page 1/1, "
                                               "course pages 2/2, go pages 2/2 ("));
  EXPECT_EQ(calls.back(), "clear");
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& call) { return call.starts_with("line"); }),
            1);
}

}  // namespace
}  // namespace zab::driver
