#include "driver/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "collect/card_site.h"
#include "collect/offer_site.h"
#include "driver/logo.h"
#include "os/console_output.h"
#include "os/run_failure.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/fake_web.h"
#include "tests/support/platform_text.h"
#include "tests/support/sites.h"
#include "tests/support/temp_folder.h"

namespace zab::driver {
namespace {

using testing::course_link;
using testing::offer_link;

// A run in a temporary folder with its output captured and its pause recorded.
class RunTest : public ::testing::Test {
 protected:
  // Serves listing page 1 with one offer page per course; page 2 and the card site list nothing.
  void serve_courses(const std::vector<std::string>& courses) {
    testing::serve_offer_listing(web_, 1, courses);
    testing::serve_offer_listing(web_, 2, {});
    testing::serve_card_site(web_, {});
  }

  Environment environment() {
    return Environment{[this] { return path_; }, [] { return std::string("2026-12-16"); },
                       [this] {
                         ++pauses_;
                         file_at_pause_ = testing::file_bytes(path_);
                         output_at_pause_ = captured_.text();
                       }};
  }

  // The run's exit status; its output is in output_at_pause_.
  int run_once() { return run(environment()); }

  std::string opening() const {
    return logo_text() + "[+] Initiating Process\n[+] File Created : " + path_ +
           "\n[+] Please wait for a while\n";
  }
  std::string closing() const {
    return "[+] Please check the file named UdemyCoupons.txt\n[+] File Location : " + path_ + "\n";
  }

  testing::FakeWeb web_;
  testing::CaptureStdout captured_;
  testing::TempFolder temp_;
  const std::filesystem::path& folder_ = temp_.path();
  std::string path_ = (folder_ / "UdemyCoupons.txt").string();
  int pauses_ = 0;
  std::string file_at_pause_;
  std::string output_at_pause_;
};

TEST_F(RunTest, WritesTheDateAndEachLinkAsAParagraph) {
  serve_courses({"a", "b"});
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(output_at_pause_, opening() + closing());
  EXPECT_EQ(file_at_pause_, testing::stored_text("2026-12-16\n\n" + course_link("a") + "\n\n" +
                                                 course_link("b") + "\n\n"));
  EXPECT_EQ(pauses_, 1);
}

TEST_F(RunTest, NoLinksLeaveTheDateLineAndAnEmptyLine) {
  serve_courses({});
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(output_at_pause_, opening() + closing());
  EXPECT_EQ(file_at_pause_, testing::stored_text("2026-12-16\n\n"));
}

TEST_F(RunTest, AConnectionFailureIsReportedAndTheFileIsClosedBeforeThePause) {
  std::ofstream(path_) << "yesterday's links\n";
  serve_courses({"a"});
  web_.fail(collect::offer_listing_link(2), fetch::FailureKind::kConnection);
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(output_at_pause_,
            opening() + "[-] Please check your internet connection and try again!\n");
  EXPECT_EQ(file_at_pause_, testing::stored_text("2026-12-16\n\n"));
  EXPECT_EQ(pauses_, 1);
}

TEST_F(RunTest, AnOfferSiteTimeOutIsReportedAndTheRunGoesOn) {
  serve_courses({"a"});
  web_.fail(collect::offer_listing_link(2), fetch::FailureKind::kReadTimeout);
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(output_at_pause_, opening() + "[-]Timed Out Failed to Fetch coupons from " +
                                  settings::kOfferSiteDomain + "\n" + closing());
  EXPECT_EQ(file_at_pause_, testing::stored_text("2026-12-16\n\n" + course_link("a") + "\n\n"));
}

TEST_F(RunTest, OtherFetchFailuresEndTheRunWithStatusOne) {
  serve_courses({"a"});
  web_.fail(offer_link("a"), fetch::FailureKind::kOther);
  EXPECT_EQ(run_once(), 1);
  EXPECT_EQ(output_at_pause_,
            opening() + "[-] Failed to fetch " + offer_link("a") + ": scripted failure\n");
  EXPECT_EQ(file_at_pause_, testing::stored_text("2026-12-16\n\n"));
  EXPECT_EQ(pauses_, 1);
}

TEST_F(RunTest, AFileThatCannotBeCreatedEndsTheRunWithStatusOne) {
  path_ = (folder_ / "missing" / "UdemyCoupons.txt").string();
  serve_courses({"a"});
  EXPECT_EQ(run_once(), 1);
  EXPECT_EQ(output_at_pause_, logo_text() + "[+] Initiating Process\n[-] Cannot create the file " +
                                  path_ + ": No such file or directory\n");
  EXPECT_THAT(web_.requests(), ::testing::IsEmpty());
  EXPECT_EQ(pauses_, 1);
}

TEST_F(RunTest, APathThatCannotBeFormedEndsTheRunWithStatusOne) {
  Environment no_user = environment();
  no_user.coupon_file_path = []() -> std::string { throw os::RunFailure("No login name"); };
  EXPECT_EQ(run(no_user), 1);
  EXPECT_EQ(output_at_pause_, logo_text() + "[+] Initiating Process\n[-] No login name\n");
  EXPECT_EQ(pauses_, 1);
}

TEST_F(RunTest, TheDateLineIsInTheFileWhileTheSitesAreRead) {
  serve_courses({});
  std::string file_while_fetching;
  web_.serve_computed(collect::offer_listing_link(1), [&] {
    file_while_fetching = testing::file_bytes(path_);
    return std::string();
  });
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(file_while_fetching, testing::stored_text("2026-12-16\n\n"));
}

TEST_F(RunTest, AFailureLineShowsNoControlCharactersAndNoEndlessLink) {
  struct Case {
    const char* why;
    std::string offer_path;
    std::string shown;  // the failure line after "[-] Failed to fetch "
  };
  const std::string domain = settings::kOfferSiteDomain;
  const std::string cut_link = "https://www." + domain + "/offer/" + std::string(300, 'x');
  const Case cases[] = {
      {"escapes and a NUL are written out",
       std::string("/offer/x\x1b[2J\x1b]0;title\x07\xc2\x9b") + '\0' + "end",
       "https://www." + domain +
           "/offer/x\\x1b[2J\\x1b]0;title\\x07\\x9b\\x00end: not served by the fake web"},
      {"a long link is cut", "/offer/" + std::string(16 << 20, 'x'),
       cut_link.substr(0, 300) + "[... " +
           std::to_string((16 << 20) + cut_link.size() - 300 - 300) +
           " more bytes of the link not shown]: the link is longer than the 8000000 bytes that "
           "the client takes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    web_.serve(collect::offer_listing_link(1), "\"" + c.offer_path + "\"\n");
    EXPECT_EQ(run_once(), 1);
    const std::size_t line = output_at_pause_.rfind("[-] ");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(output_at_pause_.substr(line), "[-] Failed to fetch " + c.shown + "\n");
  }
}

// A terminal's status writes (show and clear) that throw at the `failing`-th; message lines go to
// standard output as the run's other lines do. Counted from any thread.
class FailingConsole {
 public:
  explicit FailingConsole(int failing) : failing_(failing) {}
  StatusConsole console() {
    return StatusConsole{[this](std::string_view) { write(); }, [this] { write(); },
                         os::write_console_line};
  }
  int writes() const { return writes_; }

 private:
  void write() {
    if (++writes_ == failing_) throw std::runtime_error("the console refuses the write");
  }
  const int failing_;
  std::atomic<int> writes_ = 0;
};

TEST_F(RunTest, AStatusLineThatFailsToDrawChangesNothingOfTheRun) {
  serve_courses({"a"});
  web_.fail(collect::offer_listing_link(2), fetch::FailureKind::kReadTimeout);
  // The offer page waits until the status line has been drawn again, so that the failing write
  // may come while the pages are read as well as at a message line or at the end.
  std::atomic<FailingConsole*> console = nullptr;
  web_.serve_computed(offer_link("a"), [&] {
    const FailingConsole* drawing = console.load();
    const int drawn = drawing ? drawing->writes() : 0;
    for (int tries = 0; drawing && tries < 100 && drawing->writes() == drawn; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return "<a href=\"" + course_link("a") + "\">Go</a>";
  });
  const auto run_on = [&](FailingConsole* failing) {
    console = failing;
    Environment environment_of_run = environment();
    if (failing) environment_of_run.status_console = failing->console();
    const std::size_t before = captured_.text().size();
    const int status = run(environment_of_run);
    return std::pair(status, output_at_pause_.substr(before));
  };
  const auto [status, output] = run_on(nullptr);
  const std::string file = file_at_pause_;
  ASSERT_EQ(status, 0);
  FailingConsole never(0);
  EXPECT_EQ(run_on(&never), std::pair(status, output));
  EXPECT_EQ(file_at_pause_, file);
  ASSERT_GE(never.writes(), 4);
  for (int failing = 1; failing <= never.writes() + 1; ++failing) {
    SCOPED_TRACE("status write " + std::to_string(failing) + " fails");
    FailingConsole failing_console(failing);
    EXPECT_EQ(run_on(&failing_console), std::pair(status, output));
    EXPECT_EQ(file_at_pause_, file);
  }
}

// How many threads this process has, where the system tells.
std::optional<std::size_t> thread_count() {
  const std::filesystem::path tasks = "/proc/self/task";
  if (!std::filesystem::exists(tasks)) return std::nullopt;
  return std::distance(std::filesystem::directory_iterator(tasks),
                       std::filesystem::directory_iterator());
}

// Every failure kind at every place a run fetches from, each with the whole outcome of the run.
TEST(RunFaults, EachKindAtEachPlaceEndsTheRunAsItShould) {
  using fetch::FailureKind;
  const std::string l1 = collect::offer_listing_link(1), o1 = offer_link("a");
  const std::string l2 = collect::offer_listing_link(2), o2 = offer_link("b");
  const std::string start = collect::card_site_start_page();
  const std::string course = testing::card_course_link("c"), go = testing::card_go_link("c");
  const std::string timed_out =
      std::string("[-]Timed Out Failed to Fetch coupons from ") + settings::kOfferSiteDomain + "\n";
  const std::string offline = "[-] Please check your internet connection and try again!\n";
  const auto other = [](const std::string& link) {
    return "[-] Failed to fetch " + link + ": scripted failure\n";
  };
  const auto late = [](const std::string& link) {
    return "[-] Timed out waiting for the response from " + link + ": scripted failure\n";
  };
  const std::string done = "[+] Please check the file named UdemyCoupons.txt\n[+] File Location : ";
  struct Case {
    std::string place;
    FailureKind kind;
    int status;
    std::string after_opening;  // the output after "[+] Please wait for a while"; "@" is the path
    std::vector<std::string> coupons;
    bool page_two_read;
    bool card_site_read;
  };
  const std::string a = course_link("a"), c = course_link("c");
  const Case cases[] = {
      {l1, FailureKind::kConnection, 0, offline, {}, false, false},
      {l1, FailureKind::kReadTimeout, 0, timed_out + done + "@\n", {c}, false, true},
      {l1, FailureKind::kOther, 1, other(l1), {}, false, false},
      {o1, FailureKind::kConnection, 0, offline, {}, false, false},
      {o1, FailureKind::kReadTimeout, 0, timed_out + done + "@\n", {c}, false, true},
      {o1, FailureKind::kOther, 1, other(o1), {}, false, false},
      {l2, FailureKind::kConnection, 0, offline, {}, true, false},
      {l2, FailureKind::kReadTimeout, 0, timed_out + done + "@\n", {a, c}, true, true},
      {l2, FailureKind::kOther, 1, other(l2), {}, true, false},
      {o2, FailureKind::kConnection, 0, offline, {}, true, false},
      {o2, FailureKind::kReadTimeout, 0, timed_out + done + "@\n", {a, c}, true, true},
      {o2, FailureKind::kOther, 1, other(o2), {}, true, false},
      {start, FailureKind::kConnection, 0, offline, {}, true, true},
      {start, FailureKind::kReadTimeout, 1, late(start), {}, true, true},
      {start, FailureKind::kOther, 1, other(start), {}, true, true},
      {course, FailureKind::kConnection, 0, offline, {}, true, true},
      {course, FailureKind::kReadTimeout, 1, late(course), {}, true, true},
      {course, FailureKind::kOther, 1, other(course), {}, true, true},
      {go, FailureKind::kConnection, 0, offline, {}, true, true},
      {go, FailureKind::kReadTimeout, 1, late(go), {}, true, true},
      {go, FailureKind::kOther, 1, other(go), {}, true, true},
  };
  const std::optional<std::size_t> threads_before = thread_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place + " " + std::to_string(static_cast<int>(c.kind)));
    testing::TempFolder temp;
    const std::string path = (temp.path() / "UdemyCoupons.txt").string();
    testing::FakeWeb web;
    testing::serve_offer_listing(web, 1, {"a"});
    testing::serve_offer_listing(web, 2, {"b"});
    testing::serve_card_site(web, {"c"});
    web.fail(c.place, c.kind);
    std::string file_at_pause;
    int status;
    std::string output;
    {
      testing::CaptureStdout captured;
      status = run(Environment{[&] { return path; }, [] { return std::string("2026-12-16"); },
                               [&] { file_at_pause = testing::file_bytes(path); }});
      output = captured.text();
    }
    std::string after = c.after_opening;
    for (std::size_t at; (at = after.find('@')) != std::string::npos;) after.replace(at, 1, path);
    const std::string opening = logo_text() + "[+] Initiating Process\n[+] File Created : " + path +
                                "\n[+] Please wait for a while\n";
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(output, opening + after);
    std::string file = "2026-12-16\n\n";
    for (const std::string& coupon : c.coupons) file += coupon + "\n\n";
    EXPECT_EQ(file_at_pause, testing::stored_text(file));
    const std::vector<std::string> requests = web.requests();
    const auto requested = [&](const std::string& link) {
      return std::find(requests.begin(), requests.end(), link) != requests.end();
    };
    EXPECT_EQ(requested(l2), c.page_two_read);
    EXPECT_EQ(requested(start), c.card_site_read);
    // A failure ends its job at once: after it come only the later jobs' pages.
    const bool run_went_on = c.kind == FailureKind::kReadTimeout && c.status == 0;
    EXPECT_EQ(requests.back(), run_went_on ? go : c.place);
    EXPECT_EQ(thread_count(), threads_before);
  }
}

}  // namespace
}  // namespace zab::driver
