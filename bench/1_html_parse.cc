// How fast the program's HTML parser reads a card-site page and answers the card site's queries,
// next to gumbo and libxml2 reading the same bytes in the same process, and next to the floor
// that no parser can beat: one memchr pass over the page for "<". Then how its time and memory
// grow on crafted pages, where a careless parser's would grow faster than the page.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/card_queries.h"
#include "bench/child_run.h"
#include "bench/measure.h"
#include "bench/page_generator.h"
#include "bench/table.h"
#include "build_settings.h"
#include "html/tree.h"

namespace zab::bench {
namespace {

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
  std::cout << "NOTE: " << who << " answers differently on the " << size
            << "-byte page: " << got.card_headers << " card headers (page has "
            << facts.card_headers << "), go link \"" << got.go_link << "\", coupon link \""
            << got.coupon_link << "\"\n";
  return false;
}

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

Timings measure(const std::vector<ListingPage>& pages, const std::vector<Row>& rows,
                const RunSettings& settings, bool alone) {
  Timings timings;
  for (const ListingPage& page : pages) {
    Contest contest;
    for (const Row& row : rows) {
      contest.add(row.name,
                  [&run = row.run, html = std::string_view(page.html)] { return run(html); });
    }
    timings.push_back(alone ? contest.run_each_alone(settings.samples, settings.min_sample_seconds)
                            : contest.run(settings.samples, settings.min_sample_seconds));
  }
  return timings;
}

std::size_t attribute_count(const html::Document& doc) {
  std::size_t count = 0;
  for (const html::Element& element : doc.elements()) count += element.attributes().size();
  return count;
}

// A field of /proc/self/status, in KiB, or nullopt where there is none.
std::optional<long> status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::atol(line.c_str() + field.size() + 1);
    }
  }
  return std::nullopt;
}

// What one parse of a page took in memory, beyond the page itself.
struct ParseMemory {
  std::size_t page_bytes = 0;
  std::size_t peak_bytes = 0;  // Resident at the peak, the page not counted.
  // Sent back with the rest, so that the parse cannot be left out.
  std::size_t elements = 0;
};

// Makes a page with `make` and parses it, both in a child process of its own, where the peak of
// resident memory is reset (Linux's /proc/self/clear_refs) once the page is made, so that the
// peak read afterwards is the parse's alone. nullopt where the kernel offers no such reset.
std::optional<ParseMemory> parse_memory(std::string (*make)(std::size_t), std::size_t size) {
  return in_child_process<ParseMemory>([make, size]() -> std::optional<ParseMemory> {
    const std::string page = make(size);
    bool reset = false;
    {
      std::ofstream clear_refs("/proc/self/clear_refs");
      reset = static_cast<bool>(clear_refs << "5" << std::flush);
    }
    const std::optional<long> before = status_kib("VmRSS");
    ParseMemory memory;
    memory.page_bytes = page.size();
    memory.elements = html::parse(std::string_view(page)).elements().size();
    const std::optional<long> peak = status_kib("VmHWM");
    if (!reset || !before || !peak) return std::nullopt;
    memory.peak_bytes = static_cast<std::size_t>(*peak - *before) * 1024;
    return memory;
  });
}

std::string times_page(const std::optional<ParseMemory>& memory, std::size_t extra = 0) {
  if (!memory) return "n/a";
  return fixed(
      static_cast<double>(memory->peak_bytes + extra) / static_cast<double>(memory->page_bytes), 2);
}

constexpr std::size_t kSmallCrafted = 2'000'000;
constexpr std::size_t kLargeCrafted = 8'000'000;
constexpr std::size_t kMemoryPage = 64 << 20;

// The shapes that ask the most memory, measured again on pages of kMemoryPage.
bool is_memory_shape(std::string_view name) {
  static constexpr std::string_view kShapes[] = {
      "<b> x N, never closed", "<= x N", "one tag, \" a\" x N", "one tag, distinct attributes",
      "N names opened, then N others' end tags"};
  return std::find(std::begin(kShapes), std::end(kShapes), name) != std::end(kShapes);
}

// Parse memory of each crafted shape, by the shape's place in crafted_shapes().
struct CraftedMemory {
  std::vector<std::optional<ParseMemory>> large;
  std::vector<std::optional<ParseMemory>> memory_page;  // nullopt too for the shapes left out
};

// Before anything else: a child forked later would find the memory this process freed still
// resident, and its parse would reuse it without showing up in the child's peak.
CraftedMemory measure_crafted_memory() {
  CraftedMemory memory;
  for (const CraftedShape& shape : crafted_shapes()) {
    memory.large.push_back(parse_memory(shape.make, kLargeCrafted));
    memory.memory_page.push_back(is_memory_shape(shape.name) ? parse_memory(shape.make, kMemoryPage)
                                                             : std::nullopt);
  }
  return memory;
}

// Each crafted shape at 2 MB and 8 MB: a parse whose time grows in proportion to the page takes
// four times as long on the larger.
void print_crafted_pages(const RunSettings& settings, const CraftedMemory& memory) {
  const std::string runs = "best (median) of " + std::to_string(settings.samples);
  Table table({"crafted page (8 MB: elements, attributes)", "2 MB ms, " + runs, "8 MB ms",
               "8 MB time / 2 MB time", "parse memory / page, 8 MB"});
  const std::span<const CraftedShape> shapes = crafted_shapes();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const std::string small = shapes[i].make(kSmallCrafted);
    const std::string large = shapes[i].make(kLargeCrafted);
    Contest contest;
    contest.add("2 MB", [&small] { return zab_parse_only(small); });
    contest.add("8 MB", [&large] { return zab_parse_only(large); });
    const std::vector<Timing> timings = contest.run(settings.samples, settings.min_sample_seconds);
    const html::Document doc = html::parse(std::string_view(large));
    const std::string label = std::string(shapes[i].name) + " (" +
                              std::to_string(doc.elements().size()) + ", " +
                              std::to_string(attribute_count(doc)) + ")";
    table.add_row({label, best_and_median(timings[0].best * 1e3, timings[0].median * 1e3, 2),
                   best_and_median(timings[1].best * 1e3, timings[1].median * 1e3, 2),
                   best_and_median(timings[1].best / timings[0].best,
                                   timings[1].median / timings[0].median, 2),
                   times_page(memory.large[i])});
  }
  std::cout << "Benchmark 1b: HTML parse of crafted pages, 2 MB and 8 MB of one shape each"
               " (target: 8 MB at most 4.5 x the 2 MB time)\n";
  table.print(std::cout);
}

void print_parse_memory(const CraftedMemory& memory) {
  Table table({std::to_string(kMemoryPage >> 20) + " MiB page", "peak parse memory MiB", "x page",
               "x page, page included"});
  const std::span<const CraftedShape> shapes = crafted_shapes();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (!is_memory_shape(shapes[i].name)) continue;
    const std::optional<ParseMemory>& page = memory.memory_page[i];
    table.add_row({std::string(shapes[i].name),
                   page ? fixed(static_cast<double>(page->peak_bytes) / (1 << 20), 1) : "n/a",
                   times_page(page), times_page(page, page ? page->page_bytes : 0)});
  }
  std::cout << "Benchmark 1c: peak resident memory of one HTML parse, beyond the page, in a"
               " process of its own (target: a small multiple of the page; at most about 6 x"
               " it, page included, for an element every 3 bytes)\n";
  table.print(std::cout);
}

}  // namespace

int run(int argc, char** argv) {
  const RunSettings settings = read_run_settings(argc, argv);
  const CraftedMemory crafted_memory = measure_crafted_memory();
  init_libxml();
  std::vector<ListingPage> pages;
  for (const std::size_t size : {100'000, 1'000'000, 8'000'000}) {
    pages.push_back(make_listing_page(size, settings::kCoursePlatformDomain));
  }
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
  enum { kFloor, kZab, kZabQueries, kGumbo, kGumboWalk, kLibxml, kLibxmlWalk };
  const std::vector<Row> alone_rows = {
      {"zab parse + card queries, alone", with_queries(zab_card_answers)},
      {"gumbo parse + same walk, alone", with_queries(gumbo_card_answers)},
      {"libxml2 parse + same walk, alone", with_queries(libxml_card_answers)},
  };
  enum { kZabAlone, kGumboAlone, kLibxmlAlone };

  // Alone first, while this process has parsed nothing, so that each child starts fresh.
  const Timings alone = measure(pages, alone_rows, settings, true);
  bool agree = true;
  for (const ListingPage& page : pages) {
    const std::size_t size = page.html.size();
    agree = check_answers("zab", zab_card_answers(page.html), page.facts, size) && agree;
    agree = check_answers("gumbo", gumbo_card_answers(page.html), page.facts, size) && agree;
    agree = check_answers("libxml2", libxml_card_answers(page.html), page.facts, size) && agree;
  }
  const Timings shared = measure(pages, rows, settings, false);

  std::vector<std::string> headers = {"MB/s, best (median) of " + std::to_string(settings.samples)};
  for (const ListingPage& page : pages) {
    headers.push_back(std::to_string(page.html.size() / 1000) + " KB page");
  }
  Table table(headers);
  const auto throughput_rows = [&](const std::vector<Row>& named, const Timings& timings) {
    for (std::size_t r = 0; r < named.size(); ++r) {
      std::vector<std::string> cells = {named[r].name};
      for (std::size_t p = 0; p < pages.size(); ++p) {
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
  std::cout << "A first write to a fresh 4 KB page (a page fault) costs "
            << fixed(page_fault_microseconds(), 2) << " us here.\n";
  if (agree) {
    std::cout << "All three parsers gave the page's answers on every page (card headers, go link,"
                 " coupon link).\n";
  }
  std::cout << "\n";
  print_crafted_pages(settings, crafted_memory);
  std::cout << "\n";
  print_parse_memory(crafted_memory);
  return 0;
}

}  // namespace zab::bench

int main(int argc, char** argv) { return zab::bench::run(argc, argv); }
