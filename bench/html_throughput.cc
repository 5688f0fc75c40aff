// How fast the program's HTML parser reads a card-site page and answers the card site's queries,
// next to gumbo and libxml2 reading the same bytes in the same process, and next to the floor
// that no parser can beat: one memchr pass over the page for "<".
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "bench/card_queries.h"
#include "bench/measure.h"
#include "bench/page_generator.h"
#include "bench/table.h"
#include "build_settings.h"

namespace zab::bench {
namespace {

// Each hit moves `p` one past the "<", so the next search cannot find the same byte again:
// "<a><b>" hits at offsets 0 and 3 and returns 2. When "<" is the last byte, the remaining length
// is 0, memchr returns null and the loop ends.
std::size_t count_tag_opens(std::string_view page) {
  std::size_t count = 0;
  const char* p = page.data();
  const char* const end = p + page.size();
  while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p))))) {
    ++count;
    ++p;
  }
  return count;
}

// Folds the three answers into the one number a contender must return, so that none of the query
// work can be dropped: 20 headers with links of 30 and 40 characters weigh 90. Different answers
// can weigh the same, so correctness is left to check_answers().
std::size_t weight(const CardAnswers& answers) {
  return answers.card_headers + answers.go_link.size() + answers.coupon_link.size();
}

// A wrong answer would make a fast time meaningless, so each parser's is shown against the page's.
bool check_answers(std::string_view who, const CardAnswers& got, const ListingFacts& facts,
                   std::size_t size) {
  if (got.card_headers == facts.card_headers && got.go_link == facts.go_link &&
      got.coupon_link == facts.coupon_link) {
    return true;
  }
  std::cout << "NOTE: " << who << " answers differently on the " << size << "-byte page: "
            << got.card_headers << " card headers (page has " << facts.card_headers
            << "), go link \"" << got.go_link << "\", coupon link \"" << got.coupon_link
            << "\"\n";
  return false;
}

// The best rate alone picks the decimals for both figures. For 1,000,000 bytes, a best of 0.0005 s
// is 2000 MB/s and gets none, while 0.004 s is 250.0 MB/s and gets one.
std::string rate_cell(std::size_t bytes, const Timing& timing) {
  const double best = megabytes_per_second(bytes, timing.best);
  return best_and_median(best, megabytes_per_second(bytes, timing.median), best >= 1000 ? 0 : 1);
}

struct Row {
  std::string name;
  std::function<std::size_t(std::string_view)> run;
};

// One measurement per page size, each the rows' timings in their order.
using Timings = std::vector<std::vector<Timing>>;

// Each page gets a Contest of its own, so the calls per sample are calibrated anew for its size.
// The result is indexed by page first, then by row.
Timings measure(const std::vector<ListingPage>& pages, const std::vector<Row>& rows,
                const RunSettings& settings, bool alone) {
  Timings timings;
  for (const ListingPage& page : pages) {
    Contest contest;
    for (const Row& row : rows) {
      // The closure refers to the row's function and views the page's text without copying either;
      // both outlive `contest`, which ends with this pass of the loop.
      contest.add(row.name, [&run = row.run, html = std::string_view(page.html)] {
        return run(html);
      });
    }
    timings.push_back(alone ? contest.run_each_alone(settings.samples, settings.min_sample_seconds)
                            : contest.run(settings.samples, settings.min_sample_seconds));
  }
  return timings;
}

}  // namespace

int run(int argc, char** argv) {
  const RunSettings settings = read_run_settings(argc, argv);
  // Done once, ahead of every child process and every sample, so that no libxml2 timing includes
  // the library's set-up.
  init_libxml();
  std::vector<ListingPage> pages;
  for (const std::size_t size : {100'000, 1'000'000, 8'000'000}) {
    pages.push_back(make_listing_page(size, settings::kCoursePlatformDomain));
  }
  // Adapts a parser's query function to the signature Row wants. The inner lambda copies the
  // function pointer, so it stays valid after this call returns.
  const auto with_queries = [](CardAnswers (*answer)(std::string_view)) {
    return [answer](std::string_view page) { return weight(answer(page)); };
  };
  const std::vector<Row> rows = {
      {"memchr '<' scan (floor)", count_tag_opens},
      {"zab parse", zab_parse_only},
      {"zab parse + card queries", with_queries(zab_card_answers)},
      {"gumbo parse", gumbo_parse_only},
      {"gumbo parse + same walk", with_queries(gumbo_card_answers)},
      {"libxml2 parse", libxml_parse_only},
      {"libxml2 parse + same walk", with_queries(libxml_card_answers)},
  };
  // Positions in `rows`, used by the ratio rows below. A row added or moved there needs the same
  // change here, or a ratio silently compares the wrong contenders.
  enum { kFloor, kZab, kZabQueries, kGumbo, kGumboWalk, kLibxml, kLibxmlWalk };
  const std::vector<Row> alone_rows = {
      {"zab parse + card queries, alone", with_queries(zab_card_answers)},
      {"gumbo parse + same walk, alone", with_queries(gumbo_card_answers)},
      {"libxml2 parse + same walk, alone", with_queries(libxml_card_answers)},
  };
  // Positions in `alone_rows`, valid only with the `alone` timings: kZabAlone is 0, which in
  // `shared` is the memchr floor.
  enum { kZabAlone, kGumboAlone, kLibxmlAlone };

  // Alone first, while this process has parsed nothing, so that each child starts fresh.
  const Timings alone = measure(pages, alone_rows, settings, true);
  bool agree = true;
  for (const ListingPage& page : pages) {
    const std::size_t size = page.html.size();
    // The check stands left of `&&` so that it runs even after an earlier mismatch, and every
    // parser that differs gets its note.
    agree = check_answers("zab", zab_card_answers(page.html), page.facts, size) && agree;
    agree = check_answers("gumbo", gumbo_card_answers(page.html), page.facts, size) && agree;
    agree = check_answers("libxml2", libxml_card_answers(page.html), page.facts, size) && agree;
  }
  const Timings shared = measure(pages, rows, settings, false);

  std::vector<std::string> headers = {"MB/s, best (median) of " +
                                      std::to_string(settings.samples)};
  for (const ListingPage& page : pages) {
    // Labels come from the page's real length, cut to whole thousands: 100,350 bytes reads "100 KB
    // page".
    headers.push_back(std::to_string(page.html.size() / 1000) + " KB page");
  }
  Table table(headers);
  const auto throughput_rows = [&](const std::vector<Row>& named, const Timings& timings) {
    for (std::size_t r = 0; r < named.size(); ++r) {
      std::vector<std::string> cells = {named[r].name};
      for (std::size_t p = 0; p < pages.size(); ++p) {
        // The table runs row by row while the timings are stored page by page, hence [p][r]. One
        // cell per page after the label matches the header count.
        cells.push_back(rate_cell(pages[p].html.size(), timings[p][r]));
      }
      table.add_row(std::move(cells));
    }
    table.add_rule();
  };
  throughput_rows(rows, shared);
  throughput_rows(alone_rows, alone);
  // Ratios of throughputs are inverse ratios of times.
  const auto ratio_row = [&](std::string name, const Timings& timings, int faster, int slower) {
    std::vector<std::string> cells = {std::move(name)};
    for (std::size_t p = 0; p < pages.size(); ++p) {
      // Both times are for the same page, so its size cancels out: 30 ms for `slower` over 2 ms
      // for `faster` gives 15.00. A value below 1 means `faster` lost. The figure in parentheses
      // divides the two medians; it is not a median of ratios.
      cells.push_back(best_and_median(timings[p][slower].best / timings[p][faster].best,
                                      timings[p][slower].median / timings[p][faster].median, 2));
    }
    table.add_row(std::move(cells));
  };
  ratio_row("zab / gumbo, parse + queries", shared, kZabQueries, kGumboWalk);
  ratio_row("zab / gumbo, parse only", shared, kZab, kGumbo);
  ratio_row("zab / libxml2, parse + queries", shared, kZabQueries, kLibxmlWalk);
  ratio_row("zab / libxml2, parse only", shared, kZab, kLibxml);
  ratio_row("memchr / zab, parse + queries", shared, kFloor, kZabQueries);
  ratio_row("zab / gumbo, parse + queries, alone", alone, kZabAlone, kGumboAlone);
  ratio_row("zab / libxml2, parse + queries, alone", alone, kZabAlone, kLibxmlAlone);
  std::cout << "Benchmark 1: HTML parse + card-site queries, throughput over the page's bytes"
               " (target: zab at least 10 x gumbo)\n"
               "First block: all in this process, in turns; \"alone\": each in a process of its"
               " own, where only its own memory passes through the allocator\n";
  table.print(std::cout);
  // Reads 0.00 when the memory for the test cannot be mapped.
  std::cout << "A first write to a fresh 4 KB page (a page fault) costs "
            << fixed(page_fault_microseconds(), 2) << " us here.\n";
  // Printed only if all nine checks, three parsers on three pages, passed. A mismatch shows as a
  // NOTE above the table and leaves the exit status at 0.
  if (agree) {
    std::cout << "All three parsers gave the page's answers on every page (card headers, go link,"
                 " coupon link).\n";
  }
  return 0;
}

}  // namespace zab::bench

int main(int argc, char** argv) { return zab::bench::run(argc, argv); }
