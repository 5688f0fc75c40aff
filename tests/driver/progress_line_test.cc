#include "driver/progress_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zab::driver {
namespace {

using collect::PageKind;
using collect::Site;
using std::chrono::milliseconds;

ProgressState state_of(std::optional<Site> site,
                       std::vector<std::pair<PageKind, PageCount>> counts) {
  ProgressState state{site, {}};
  for (const auto& [kind, count] : counts) state.pages[static_cast<std::size_t>(kind)] = count;
  return state;
}

TEST(StatusText, NamesTheSiteItsPagesDoneOfThoseKnownAndTheSecondsOnThePage) {
  struct Case {
    ProgressState state;
    milliseconds on_this_page;
    std::string expected;
  };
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

// A console that records what is drawn on it, one entry per call.
class RecordingConsole {
 public:
  StatusConsole console() {
    return StatusConsole{[this](std::string_view text) { record("show " + std::string(text)); },
                         [this] { record("clear"); },
                         [this](std::string_view line) { record("line " + std::string(line)); }};
  }
  std::vector<std::string> calls() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Waits, ten seconds at most, for a "show" call that starts with `prefix`.
  bool shows_within(const std::string& prefix) {
    for (int tries = 0; tries < 1000; ++tries) {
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
    const std::vector<std::string> calls = recording.calls();
    const auto at = std::find(calls.begin(), calls.end(), "line [-]Timed Out");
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
    std::this_thread::sleep_for(milliseconds(250));
  }
  EXPECT_THAT(recording.calls(), ::testing::ElementsAre("clear"));
}

}  // namespace
}  // namespace zab::driver
