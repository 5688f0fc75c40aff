/*
 * Drives run() from start to pause with a fake web, a temporary folder and a fixed date, and
 * checks exit status, output, coupon file and requests. Tests serve their pages first, then put
 * failures or computed pages over them, then run. The pause callback is the point of observation:
 * it copies the file and the output as they stand when the run would wait for the user. The later
 * tests repeat whole runs, with a console that throws at each status write in turn and with each
 * failure kind at each page.
 */
#include "driver/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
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
#include "tests/support/file_bytes.h"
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

  // The callbacks read path_ when they are called, not when this is built. No status console is
  // set here; a test that wants one adds it to the result.
  Environment environment() {
    return Environment{[this] { return path_; }, [] { return std::string("2026-12-16"); },
                       [this] {
                         ++pauses_;
                         // Reads the file while the run is still going on, so what is missing here
                         // had not been written out before the pause.
                         file_at_pause_ = testing::file_bytes(path_);
                         output_at_pause_ = captured_.text();
                       }};
  }

  // The run's exit status; its output is in output_at_pause_.
  int run_once() { return run(environment()); }

  // Built from the current path_, so a test that changes the path has to do so before it asks for
  // this text.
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
  // Refers into temp_ and is used to form path_, so these three have to stay in this order:
  // members are initialised as declared.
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
  // The file is the same one that a run ended by a failure leaves behind; the output and the
  // status tell the two apart.
  EXPECT_EQ(file_at_pause_, testing::stored_text("2026-12-16\n\n"));
}

TEST_F(RunTest, AConnectionFailureIsReportedAndTheFileIsClosedBeforeThePause) {
  // The temporary stream closes at the end of the statement, so the old text is on disk before the
  // run and has to be gone after it.
  std::ofstream(path_) << "yesterday's links\n";
  serve_courses({"a"});
  // Listing page 1 has already given the link for "a" by then, yet the file holds the date alone:
  // a lost connection drops what was found. The status is still 0.
  web_.fail(collect::offer_listing_link(2), fetch::FailureKind::kConnection);
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(output_at_pause_,
            opening() + "[-] Please check your internet connection and try again!\n");
  EXPECT_EQ(file_at_pause_, testing::stored_text("2026-12-16\n\n"));
  EXPECT_EQ(pauses_, 1);
}

TEST_F(RunTest, AnOfferSiteTimeOutIsReportedAndTheRunGoesOn) {
  serve_courses({"a"});
  // The same place as in the connection test, but a time-out keeps the link for "a" and goes on to
  // the card site, so the closing lines appear.
  web_.fail(collect::offer_listing_link(2), fetch::FailureKind::kReadTimeout);
  EXPECT_EQ(run_once(), 0);
  EXPECT_EQ(output_at_pause_, opening() + "[-]Timed Out Failed to Fetch coupons from " +
                                  settings::kOfferSiteDomain + "\n" + closing());
  EXPECT_EQ(file_at_pause_, testing::stored_text("2026-12-16\n\n" + course_link("a") + "\n\n"));
}

TEST_F(RunTest, OtherFetchFailuresEndTheRunWithStatusOne) {
  serve_courses({"a"});
  // Fails an offer page rather than a listing, so the link in the message is that of the page that
  // failed and not of the listing that led to it.
  web_.fail(offer_link("a"), fetch::FailureKind::kOther);
  EXPECT_EQ(run_once(), 1);
  EXPECT_EQ(output_at_pause_,
            opening() + "[-] Failed to fetch " + offer_link("a") + ": scripted failure\n");
  EXPECT_EQ(file_at_pause_, testing::stored_text("2026-12-16\n\n"));
  EXPECT_EQ(pauses_, 1);
}

TEST_F(RunTest, AFileThatCannotBeCreatedEndsTheRunWithStatusOne) {
  // The parent folder is never made, so creating the file fails.
  path_ = (folder_ / "missing" / "UdemyCoupons.txt").string();
  serve_courses({"a"});
  EXPECT_EQ(run_once(), 1);
  EXPECT_EQ(output_at_pause_, logo_text() + "[+] Initiating Process\n[-] Cannot create the file " +
                                  path_ + ": No such file or directory\n");
  // The file is created before the first fetch, so a run that cannot store anything requests
  // nothing.
  EXPECT_THAT(web_.requests(), ::testing::IsEmpty());
  EXPECT_EQ(pauses_, 1);
}

TEST_F(RunTest, APathThatCannotBeFormedEndsTheRunWithStatusOne) {
  Environment no_user = environment();
  // The return type is spelled out because a lambda that only throws would be taken to return
  // void, which does not fit a callback that gives a string.
  no_user.coupon_file_path = []() -> std::string { throw os::RunFailure("No login name"); };
  EXPECT_EQ(run(no_user), 1);
  EXPECT_EQ(output_at_pause_, logo_text() + "[+] Initiating Process\n[-] No login name\n");
  EXPECT_EQ(pauses_, 1);
}

TEST_F(RunTest, TheDateLineIsInTheFileWhileTheSitesAreRead) {
  serve_courses({});
  std::string file_while_fetching;
  // Runs inside the first fetch, so it sees the file as another program would at that moment; a
  // date line still held in a buffer would be missing. The empty page then offers no courses.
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
  // Has 300 x's, enough for its first 300 bytes to equal those of the full link. Its size less 300
  // is the length of the part before the x's. If that part were 40 bytes, the link would have
  // 16777216 + 40 bytes, and 16776956 would be left after the 300 shown.
  const std::string cut_link = "https://www." + domain + "/offer/" + std::string(300, 'x');
  // In the first row the NUL is added as a char, since a literal would end at it. The two bytes c2
  // 9b are one control character and come out as a single \x9b. That path is not served, and this
  // is what makes the fetch fail.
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
    // Replaces the listing of the case before, and the path ends at the line's last quote.
    web_.serve(collect::offer_listing_link(1), "\"" + c.offer_path + "\"\n");
    EXPECT_EQ(run_once(), 1);
    // The output captured so far includes earlier cases, so the search goes backwards to the
    // failure line of this run.
    const std::size_t line = output_at_pause_.rfind("[-] ");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(output_at_pause_.substr(line), "[-] Failed to fetch " + c.shown + "\n");
  }
}

// A terminal's status writes (show and clear) that throw at the `failing`-th; message lines go to
// standard output as the run's other lines do. Counted from any thread.
class FailingConsole {
 public:
  // Writes are counted from 1, so 0 gives a console that never throws and just counts.
  explicit FailingConsole(int failing) : failing_(failing) {}
  // Message lines go past the counter, so a failing write is always a show or a clear.
  StatusConsole console() {
    return StatusConsole{[this](std::string_view) { write(); }, [this] { write(); },
                         os::write_console_line};
  }
  int writes() const { return writes_; }

 private:
  void write() {
    // The atomic increment gives each write its own number, whichever thread makes it, so at most
    // one throws. The failing write is counted too.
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
  // Replaces the offer page served above with one that gives the same link after a wait.
  web_.serve_computed(offer_link("a"), [&] {
    // Null in the run without a status console, and the page is then given at once.
    const FailingConsole* drawing = console.load();
    const int drawn = drawing ? drawing->writes() : 0;
    // Waits a second at most, because a status line may not be drawn again after its write has
    // failed, and the page has to arrive all the same.
    for (int tries = 0; drawing && tries < 100 && drawing->writes() == drawn; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return "<a href=\"" + course_link("a") + "\">Go</a>";
  });
  // Makes one run with the given console, or without one for null, and returns its status and its
  // own output. The captured text grows from run to run, so what was there before is cut off.
  const auto run_on = [&](FailingConsole* failing) {
    console = failing;
    Environment environment_of_run = environment();
    if (failing) environment_of_run.status_console = failing->console();
    const std::size_t before = captured_.text().size();
    const int status = run(environment_of_run);
    return std::pair(status, output_at_pause_.substr(before));
  };
  // The run without a status line is the measure for all the others.
  const auto [status, output] = run_on(nullptr);
  // Copied, because each later run overwrites file_at_pause_.
  const std::string file = file_at_pause_;
  ASSERT_EQ(status, 0);
  // This run has to look like the one without a console, and its count of writes sets how many
  // failures are tried below.
  FailingConsole never(0);
  EXPECT_EQ(run_on(&never), std::pair(status, output));
  EXPECT_EQ(file_at_pause_, file);
  // The least expected is the first status line, a clear and a new status line around the time-out
  // message, and the clear at the end.
  ASSERT_GE(never.writes(), 4);
  // Goes one past the counted writes, since the number drawn depends on timing. If that write
  // never comes, the run is simply one without a failure.
  for (int failing = 1; failing <= never.writes() + 1; ++failing) {
    SCOPED_TRACE("status write " + std::to_string(failing) + " fails");
    FailingConsole failing_console(failing);
    EXPECT_EQ(run_on(&failing_console), std::pair(status, output));
    EXPECT_EQ(file_at_pause_, file);
  }
}

// How many threads this process has, where the system tells.
std::optional<std::size_t> thread_count() {
  // On Linux this folder has one entry for each thread of the process. Elsewhere the result is
  // nullopt both before and after a run, so comparing the two passes without saying anything.
  const std::filesystem::path tasks = "/proc/self/task";
  if (!std::filesystem::exists(tasks)) return std::nullopt;
  return std::distance(std::filesystem::directory_iterator(tasks),
                       std::filesystem::directory_iterator());
}

// The jobs of a run, in the order they run.
enum class Job { kListingOne, kListingTwo, kCardSite };

// The pages of the fault matrix's run, in the order it fetches them: listing page 1 offers "a",
// page 2 "b", and the card site "c", one coupon for each job.
enum class Page { kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart, kCardCourse, kCardGo };

// A page a run fetches, and the job that fetches it.
struct FetchedPage {
  Page page;
  const char* name;  // also the page's placeholder in a row's text, in braces
  std::string link;
  Job job;
};

// A kind as the source spells it, for a failing row to be read without the enumeration at hand.
const char* kind_name(fetch::FailureKind kind) {
  // Has no default, so that a compiler can warn of an enumerator without a name; the line after
  // the switch is for values that are no enumerator.
  switch (kind) {
    case fetch::FailureKind::kConnection:
      return "kConnection";
    case fetch::FailureKind::kReadTimeout:
      return "kReadTimeout";
    case fetch::FailureKind::kOther:
      return "kOther";
  }
  return "an unknown kind";
}

// What a whole run shows of a failure.
struct RunOutcome {
  int status;
  std::string after_opening;  // the output after "[+] Please wait for a while"; "{file}" the path
  std::vector<std::string> coupons;
  std::vector<std::string> requests;

  // Compares all the members, so a field added later takes part without a change here.
  bool operator==(const RunOutcome&) const = default;
};

// GoogleTest finds this by the argument's namespace, so it has to stay in the same one as
// RunOutcome. Without it a mismatch would be printed as raw bytes.
void PrintTo(const RunOutcome& outcome, std::ostream* out) {
  *out << "{status " << outcome.status << ", output after the opening "
       << ::testing::PrintToString(outcome.after_opening) << ", coupons "
       << ::testing::PrintToString(outcome.coupons) << ", requests "
       << ::testing::PrintToString(outcome.requests) << "}";
}

// One failure in the fault matrix and what the run shows of it, written out.
struct FaultRow {
  // The rows use designated initialisers, which have to follow the order of these fields.
  Page at;
  fetch::FailureKind kind;
  int status;
  std::string shown;  // the output after the opening; "{file}" is the path, "{offer a}" a link
  std::vector<std::string> coupons;  // the courses whose links the file holds
  std::vector<Page> requests;
};

// Every failure kind at every page a run fetches, each row with the whole outcome of the run. The
// outcomes also follow from where the page stands in the order of the fetches, by the rules in
// `outcome`; the rows are checked against those rules too, so that neither copy drifts alone. A
// new page takes an entry in `pages` and a row for each kind; a new failure kind an entry in
// `kinds`, a name in `kind_name`, a row for each page and a rule in `outcome` (the compiler asks
// for the name and the rule, the count of rows for the rows).
TEST(RunFaults, EachKindAtEachPlaceEndsTheRunAsItShould) {
  using enum Page;
  using enum fetch::FailureKind;
  // Has to be in the order of the Page enumerators, because page() uses the enumerator as an
  // index, and in the order of the fetches, because `outcome` takes the entries up to the failing
  // one as the requests.
  const FetchedPage pages[] = {
      {kListingOne, "listing 1", collect::offer_listing_link(1), Job::kListingOne},
      {kOfferA, "offer a", offer_link("a"), Job::kListingOne},
      {kListingTwo, "listing 2", collect::offer_listing_link(2), Job::kListingTwo},
      {kOfferB, "offer b", offer_link("b"), Job::kListingTwo},
      {kCardStart, "card start", collect::card_site_start_page(), Job::kCardSite},
      {kCardCourse, "card course c", testing::card_course_link("c"), Job::kCardSite},
      {kCardGo, "card go c", testing::card_go_link("c"), Job::kCardSite},
  };
  const auto page = [&](Page which) -> const FetchedPage& {
    return pages[static_cast<std::size_t>(which)];
  };
  // Stops the test if the table and the enumeration have come apart, before a wrong link can be
  // looked up.
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    ASSERT_EQ(static_cast<std::size_t>(pages[i].page), i) << pages[i].name;
  }
  const fetch::FailureKind kinds[] = {kConnection, kReadTimeout, kOther};

  const std::string offline = "[-] Please check your internet connection and try again!\n";
  const std::string offer_site_timed_out =
      std::string("[-]Timed Out Failed to Fetch coupons from ") + settings::kOfferSiteDomain + "\n";
  // The path differs from row to row, each having its own folder, so it stays a placeholder until
  // the run.
  const std::string done =
      "[+] Please check the file named UdemyCoupons.txt\n[+] File Location : {file}\n";

  // A read time-out at listing 2 keeps "a", loses "b" and still gets "c" from the card site. With
  // a lost connection or another failure no coupon is stored, even at the last page, when "a" and
  // "b" have already been found.
  const FaultRow rows[] = {
      {.at = kListingOne,
       .kind = kConnection,
       .status = 0,
       .shown = offline,
       .coupons = {},
       .requests = {kListingOne}},
      {.at = kListingOne,
       .kind = kReadTimeout,
       .status = 0,
       .shown = offer_site_timed_out + done,
       .coupons = {"c"},
       .requests = {kListingOne, kCardStart, kCardCourse, kCardGo}},
      {.at = kListingOne,
       .kind = kOther,
       .status = 1,
       .shown = "[-] Failed to fetch {listing 1}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne}},

      {.at = kOfferA,
       .kind = kConnection,
       .status = 0,
       .shown = offline,
       .coupons = {},
       .requests = {kListingOne, kOfferA}},
      {.at = kOfferA,
       .kind = kReadTimeout,
       .status = 0,
       .shown = offer_site_timed_out + done,
       .coupons = {"c"},
       .requests = {kListingOne, kOfferA, kCardStart, kCardCourse, kCardGo}},
      {.at = kOfferA,
       .kind = kOther,
       .status = 1,
       .shown = "[-] Failed to fetch {offer a}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne, kOfferA}},

      {.at = kListingTwo,
       .kind = kConnection,
       .status = 0,
       .shown = offline,
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo}},
      {.at = kListingTwo,
       .kind = kReadTimeout,
       .status = 0,
       .shown = offer_site_timed_out + done,
       .coupons = {"a", "c"},
       .requests = {kListingOne, kOfferA, kListingTwo, kCardStart, kCardCourse, kCardGo}},
      {.at = kListingTwo,
       .kind = kOther,
       .status = 1,
       .shown = "[-] Failed to fetch {listing 2}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo}},

      {.at = kOfferB,
       .kind = kConnection,
       .status = 0,
       .shown = offline,
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB}},
      {.at = kOfferB,
       .kind = kReadTimeout,
       .status = 0,
       .shown = offer_site_timed_out + done,
       .coupons = {"a", "c"},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart, kCardCourse, kCardGo}},
      {.at = kOfferB,
       .kind = kOther,
       .status = 1,
       .shown = "[-] Failed to fetch {offer b}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB}},

      {.at = kCardStart,
       .kind = kConnection,
       .status = 0,
       .shown = offline,
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart}},
      {.at = kCardStart,
       .kind = kReadTimeout,
       .status = 1,
       .shown = "[-] Timed out waiting for the response from {card start}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart}},
      {.at = kCardStart,
       .kind = kOther,
       .status = 1,
       .shown = "[-] Failed to fetch {card start}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart}},

      {.at = kCardCourse,
       .kind = kConnection,
       .status = 0,
       .shown = offline,
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart, kCardCourse}},
      {.at = kCardCourse,
       .kind = kReadTimeout,
       .status = 1,
       .shown = "[-] Timed out waiting for the response from {card course c}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart, kCardCourse}},
      {.at = kCardCourse,
       .kind = kOther,
       .status = 1,
       .shown = "[-] Failed to fetch {card course c}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart, kCardCourse}},

      {.at = kCardGo,
       .kind = kConnection,
       .status = 0,
       .shown = offline,
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart, kCardCourse, kCardGo}},
      {.at = kCardGo,
       .kind = kReadTimeout,
       .status = 1,
       .shown = "[-] Timed out waiting for the response from {card go c}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart, kCardCourse, kCardGo}},
      {.at = kCardGo,
       .kind = kOther,
       .status = 1,
       .shown = "[-] Failed to fetch {card go c}: scripted failure\n",
       .coupons = {},
       .requests = {kListingOne, kOfferA, kListingTwo, kOfferB, kCardStart, kCardCourse, kCardGo}},
  };

  // The rules: what follows a failure of `kind` at pages[at].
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
  const auto outcome = [&](std::size_t at, fetch::FailureKind kind) -> RunOutcome {
    const FetchedPage& failing = pages[at];
    std::vector<std::string> up_to_failure;
    // Includes the failing page, which counts as requested: a failure at index 2 gives listing 1,
    // offer a and listing 2.
    for (std::size_t i = 0; i <= at; ++i) up_to_failure.push_back(pages[i].link);
    switch (kind) {
      // The same at each page: status 0, one line that names no link, and nothing stored.
      case kConnection:
        return {0, offline, {}, up_to_failure};
      case kOther:
        return {
            1, "[-] Failed to fetch " + failing.link + ": scripted failure\n", {}, up_to_failure};
      case kReadTimeout:
        // The card site comes last, so a time-out there has nothing to skip to. It ends the run
        // with status 1, and the offer site's links are lost as well.
        if (failing.job == Job::kCardSite) {
          return {1,
                  "[-] Timed out waiting for the response from " + failing.link +
                      ": scripted failure\n",
                  {},
                  up_to_failure};
        }
        // The offer site's time-out skips to the card site and keeps what the jobs before gave.
        RunOutcome went_on{0, offer_site_timed_out + done, {}, up_to_failure};
        for (const Job offer_job : {Job::kListingOne, Job::kListingTwo}) {
          // Compares enumerators, so Job has to list the jobs in the order they run. A time-out at
          // offer b belongs to the second job and keeps "a" alone; one at offer a keeps neither.
          if (offer_job < failing.job) went_on.coupons.push_back(coupon_of(offer_job));
        }
        went_on.coupons.push_back(coupon_of(Job::kCardSite));
        // The card pages follow directly on the failing page: after a time-out at offer a, listing
        // 2 is not requested.
        for (const FetchedPage& fetched : pages) {
          if (fetched.job == Job::kCardSite) went_on.requests.push_back(fetched.link);
        }
        return went_on;
    }
    return {};
  };

  // A row as the run shows it, the path left as "{file}".
  const auto written_out = [&](const FaultRow& row) {
    RunOutcome shown{row.status, row.shown, {}, {}};
    for (const FetchedPage& fetched : pages) {
      const std::string placeholder = "{" + std::string(fetched.name) + "}";
      // Repeats until the placeholder is gone, so the link put in must not contain that
      // placeholder itself. No page is named "file", so {file} is left alone.
      for (std::size_t i; (i = shown.after_opening.find(placeholder)) != std::string::npos;)
        shown.after_opening.replace(i, placeholder.size(), fetched.link);
    }
    for (const std::string& course : row.coupons) shown.coupons.push_back(course_link(course));
    for (const Page requested : row.requests) shown.requests.push_back(page(requested).link);
    return shown;
  };

  for (const FetchedPage& fetched : pages) {
    for (const fetch::FailureKind kind : kinds) {
      const auto rows_for = std::count_if(
          std::begin(rows), std::end(rows),
          [&](const FaultRow& row) { return row.at == fetched.page && row.kind == kind; });
      // Finds a missing row and a doubled one alike, and names the pair concerned.
      EXPECT_EQ(rows_for, 1) << "rows for " << fetched.name << " failing with " << kind_name(kind);
    }
  }
  // With one row for each pair above, 7 pages by 3 kinds make 21. A higher number means a row
  // whose page or kind is not in the lists.
  EXPECT_EQ(std::size(rows), std::size(pages) * std::size(kinds));

  // Taken before the first run, so a thread left behind by any of them shows as a difference.
  const std::optional<std::size_t> threads_before = thread_count();
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(std::string(page(row.at).name) + " (" + page(row.at).link + ") fails with " +
                 kind_name(row.kind));
    const RunOutcome expected = written_out(row);
    // Does not stop the row: the run below is still compared with what the row says, which tells
    // which of the two copies is right.
    EXPECT_EQ(expected, outcome(static_cast<std::size_t>(row.at), row.kind))
        << "the row (left) and the rules (right) disagree";
    // Folder and web are new for each row, so no file, request or failure is left from the row
    // before.
    testing::TempFolder temp;
    const std::string path = (temp.path() / "UdemyCoupons.txt").string();
    testing::FakeWeb web;
    testing::serve_offer_listing(web, 1, {"a"});
    testing::serve_offer_listing(web, 2, {"b"});
    testing::serve_card_site(web, {"c"});
    // Comes after the pages are served, and the failure takes the place of the page at that link.
    web.fail(page(row.at).link, row.kind);
    std::string file_at_pause;
    int status;
    std::string output;
    {
      // Lives in a scope of its own, so that standard output is released before the checks below
      // can report anything.
      testing::CaptureStdout captured;
      status = run(Environment{[&] { return path; }, [] { return std::string("2026-12-16"); },
                               [&] { file_at_pause = testing::file_bytes(path); }});
      // Read after run() has returned, so text written after the pause would show up here as well.
      output = captured.text();
    }
    std::string after = expected.after_opening;
    const std::string file_placeholder = "{file}";
    // The path goes in last, since it is known only once this row's folder exists.
    for (std::size_t i; (i = after.find(file_placeholder)) != std::string::npos;)
      after.replace(i, file_placeholder.size(), path);
    const std::string opening = logo_text() + "[+] Initiating Process\n[+] File Created : " + path +
                                "\n[+] Please wait for a while\n";
    EXPECT_EQ(status, expected.status);
    EXPECT_EQ(output, opening + after);
    // Without coupons this stays the date line and an empty line, which is what a run that stores
    // nothing leaves.
    std::string file = "2026-12-16\n\n";
    for (const std::string& coupon : expected.coupons) file += coupon + "\n\n";
    EXPECT_EQ(file_at_pause, testing::stored_text(file));
    // Compares order and number too, so a page fetched twice or after the run should have ended
    // fails here.
    EXPECT_EQ(web.requests(), expected.requests);
    // The run has to have ended its threads by the time it returns, after a failure as well.
    EXPECT_EQ(thread_count(), threads_before);
  }
}

}  // namespace
}  // namespace zab::driver
