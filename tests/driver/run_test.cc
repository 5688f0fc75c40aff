#include "driver/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The jobs of a run, in the order they run.
enum class Job { kListingOne, kListingTwo, kCardSite };

// A page a run fetches, and the job that fetches it.
struct FetchedPage {
  std::string link;
  Job job;
};

// What a whole run shows of a failure.
struct RunOutcome {
  int status;
  std::string after_opening;  // the output after "[+] Please wait for a while"; "@" is the path
  std::vector<std::string> coupons;
  std::vector<std::string> requests;
};

// Every failure kind at every page a run fetches, each with the whole outcome of the run, which
// follows from where the page stands in the order of the fetches: a new page takes one entry in
// `pages`, a new failure kind an entry in `kinds` and a rule in `outcome` (the compiler asks for
// the rule).
TEST(RunFaults, EachKindAtEachPlaceEndsTheRunAsItShould) {
  using fetch::FailureKind;
  // Listing page 1 offers "a", page 2 "b", and the card site "c": one coupon for each job.
  const FetchedPage pages[] = {
      {collect::offer_listing_link(1), Job::kListingOne},
      {offer_link("a"), Job::kListingOne},
      {collect::offer_listing_link(2), Job::kListingTwo},
      {offer_link("b"), Job::kListingTwo},
      {collect::card_site_start_page(), Job::kCardSite},
      {testing::card_course_link("c"), Job::kCardSite},
      {testing::card_go_link("c"), Job::kCardSite},
  };
  const auto coupon_of = [](Job job) {
    switch (job) {
      case Job::kListingOne:
        return course_link("a");
      case Job::kListingTwo:
        return course_link("b");
      case Job::kCardSite:
        return course_link("c");
    }
    return std::string();
  };
  const std::string timed_out =
      std::string("[-]Timed Out Failed to Fetch coupons from ") + settings::kOfferSiteDomain + "\n";
  const std::string offline = "[-] Please check your internet connection and try again!\n";
  const std::string done =
      "[+] Please check the file named UdemyCoupons.txt\n[+] File Location : @\n";

  // What follows a failure of `kind` at pages[at].
  const auto outcome = [&](std::size_t at, FailureKind kind) -> RunOutcome {
    const FetchedPage& failing = pages[at];
    std::vector<std::string> up_to_failure;
    for (std::size_t i = 0; i <= at; ++i) up_to_failure.push_back(pages[i].link);
    switch (kind) {
      case FailureKind::kConnection:
        return {0, offline, {}, up_to_failure};
      case FailureKind::kOther:
        return {
            1, "[-] Failed to fetch " + failing.link + ": scripted failure\n", {}, up_to_failure};
      case FailureKind::kReadTimeout:
        if (failing.job == Job::kCardSite) {
          return {1,
                  "[-] Timed out waiting for the response from " + failing.link +
                      ": scripted failure\n",
                  {},
                  up_to_failure};
        }
        // The offer site's time-out skips to the card site and keeps what the jobs before gave.
        RunOutcome went_on{0, timed_out + done, {}, up_to_failure};
        for (const Job offer_job : {Job::kListingOne, Job::kListingTwo}) {
          if (offer_job < failing.job) went_on.coupons.push_back(coupon_of(offer_job));
        }
        went_on.coupons.push_back(coupon_of(Job::kCardSite));
        for (const FetchedPage& page : pages) {
          if (page.job == Job::kCardSite) went_on.requests.push_back(page.link);
        }
        return went_on;
    }
    return {};
  };

  const FailureKind kinds[] = {FailureKind::kConnection, FailureKind::kReadTimeout,
                               FailureKind::kOther};
  const std::optional<std::size_t> threads_before = thread_count();
  for (std::size_t at = 0; at < std::size(pages); ++at) {
    for (const FailureKind kind : kinds) {
      SCOPED_TRACE(pages[at].link + " " + std::to_string(static_cast<int>(kind)));
      const RunOutcome expected = outcome(at, kind);
      testing::TempFolder temp;
      const std::string path = (temp.path() / "UdemyCoupons.txt").string();
      testing::FakeWeb web;
      testing::serve_offer_listing(web, 1, {"a"});
      testing::serve_offer_listing(web, 2, {"b"});
      testing::serve_card_site(web, {"c"});
      web.fail(pages[at].link, kind);
      std::string file_at_pause;
      int status;
      std::string output;
      {
        testing::CaptureStdout captured;
        status = run(Environment{[&] { return path; }, [] { return std::string("2026-12-16"); },
                                 [&] { file_at_pause = testing::file_bytes(path); }});
        output = captured.text();
      }
      std::string after = expected.after_opening;
      for (std::size_t i; (i = after.find('@')) != std::string::npos;) after.replace(i, 1, path);
      const std::string opening = logo_text() +
                                  "[+] Initiating Process\n[+] File Created : " + path +
                                  "\n[+] Please wait for a while\n";
      EXPECT_EQ(status, expected.status);
      EXPECT_EQ(output, opening + after);
      std::string file = "2026-12-16\n\n";
      for (const std::string& coupon : expected.coupons) file += coupon + "\n\n";
      EXPECT_EQ(file_at_pause, testing::stored_text(file));
      EXPECT_EQ(web.requests(), expected.requests);
      EXPECT_EQ(thread_count(), threads_before);
    }
  }
}

}  // namespace
}  // namespace zab::driver
