// How long the offer-site scraper's two searches take: the offer paths on a listing page and
// the course link on an offer page, with the scraper's own search functions. First
// on the card-like pages of the HTML benchmark, then on one-line pages full of course links that
// never finish, where a search that is not linear in the page would show: each such page is
// twice the one before, so linear time doubles too.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/page_generator.h"
#include "bench/table.h"
#include "build_settings.h"
#include "collect/offer_site.h"

namespace zab::bench {
namespace {

struct Measured {
  std::size_t bytes = 0;
  Timing offer_paths;
  Timing course_link;
};

Measured measure(std::string_view page, const RunSettings& settings) {
  Contest contest;
  contest.add("offer paths", [&] { return collect::find_offer_paths(page).size(); });
  contest.add("course link", [&] { return collect::find_course_link(page).value_or("").size(); });
  const std::vector<Timing> timings = contest.run(settings.samples, settings.min_sample_seconds);
  return {page.size(), timings[0], timings[1]};
}

std::string milliseconds(const Timing& timing) {
  return best_and_median(timing.best * 1e3, timing.median * 1e3, 2);
}

std::string throughput(std::size_t bytes, const Timing& timing) {
  return fixed(megabytes_per_second(bytes, timing.best), 0);
}

}  // namespace

int run(int argc, char** argv) {
  const RunSettings settings = read_run_settings(argc, argv);
  const std::string samples = ", best (median) of " + std::to_string(settings.samples);

  Table listing(
      {"listing page", "offer paths ms" + samples, "MB/s", "course link ms" + samples, "MB/s"});
  for (const std::size_t size : {100'000, 1'000'000, 8'000'000}) {
    const ListingPage page = make_listing_page(size, settings::kCoursePlatformDomain);
    const std::size_t paths = collect::find_offer_paths(page.html).size();
    const std::string link = collect::find_course_link(page.html).value_or("(none)");
    if (paths != page.facts.offer_links || link != page.facts.coupon_link) {
      std::cout << "NOTE: the searches find " << paths << " offer paths (page has "
                << page.facts.offer_links << ") and course link " << link << '\n';
    }
    const Measured measured = measure(page.html, settings);
    listing.add_row(
        {std::to_string(measured.bytes / 1000) + " KB", milliseconds(measured.offer_paths),
         throughput(measured.bytes, measured.offer_paths), milliseconds(measured.course_link),
         throughput(measured.bytes, measured.course_link)});
  }
  std::cout << "Benchmark 2a: offer-site searches on listing pages (course link: www form "
               "fails over the whole page, bare form found at its end)\n";
  listing.print(std::cout);

  Table unfinished({"one-line page", "unfinished links", "course link ms" + samples, "MB/s",
                    "time / 2 MB time", "offer paths ms" + samples});
  // Finished once at its very end, the line is one match as long as the page, which the
  // submatch engine must then read whole, not just the DFA.
  for (const bool finished_at_end : {false, true}) {
    std::optional<Measured> first;
    for (const std::size_t size : {2'000'000, 4'000'000, 8'000'000}) {
      std::string page = make_unfinished_links_line(size, settings::kCoursePlatformDomain);
      if (finished_at_end) page += "\" target=\"_blank\">";
      if (collect::find_course_link(page).has_value() != finished_at_end) {
        std::cout << "NOTE: the course-link search " << (finished_at_end ? "missed" : "found")
                  << " a link on the " << size << "-byte line\n";
      }
      const Measured measured = measure(page, settings);
      if (!first) first = measured;
      unfinished.add_row(
          {std::to_string(size / 1'000'000) + " MB" +
               (finished_at_end ? ", one \" target at the end" : ", never finished"),
           std::to_string(unfinished_link_count(size)), milliseconds(measured.course_link),
           throughput(measured.bytes, measured.course_link),
           best_and_median(measured.course_link.best / first->course_link.best,
                           measured.course_link.median / first->course_link.median, 2),
           milliseconds(measured.offer_paths)});
    }
    if (!finished_at_end) unfinished.add_rule();
  }
  std::cout << "\nBenchmark 2b: the same searches on one line of course links without \" target\""
               " (target: 8 MB at most 4.5 x the 2 MB time)\n";
  unfinished.print(std::cout);
  return 0;
}

}  // namespace zab::bench

int main(int argc, char** argv) { return zab::bench::run(argc, argv); }
