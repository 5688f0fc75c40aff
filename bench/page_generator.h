// Pages for the benchmarks, made up in memory so that every run measures the same bytes.
//
// The listing page looks like a real coupon-listing site's: a full head (meta tags, an inline
// style sheet, inline and JSON-LD scripts with "<" in them), a navigation bar with drop-downs,
// then cards of nested divs with long class lists, images, attribute values full of character
// references, comments, and one offer link per card; pagination, the two link boxes the card
// site's course and go pages carry, and a footer close it. The boxes and the one course link
// stand at the very end, so that every query and every pattern scans the whole page before it
// finds them, which is the slowest way a real page can make them work.
#ifndef ZAB_BENCH_PAGE_GENERATOR_H_
#define ZAB_BENCH_PAGE_GENERATOR_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zab::bench {

// What the queries and the patterns should find in a listing page, to check each contender
// against.
struct ListingFacts {
  std::size_t card_headers = 0;
  std::size_t offer_links = 0;
  std::string go_link;      // href of the first "a" in the course box
  std::string coupon_link;  // href of the first "a" in the coupon box, decoded
};

struct ListingPage {
  std::string html;
  ListingFacts facts;
};

// A listing page of about `size` bytes (it ends within one card's length past it), with
// coupon links to `course_domain` (e.g. "udemy.com"). The same size always gives the same page.
[[nodiscard]] ListingPage make_listing_page(std::size_t size, std::string_view course_domain);

// One line of about `size` bytes holding one `href="https://www.<course_domain>/course` per
// 400 bytes and never the " target" that would complete a course link: every start of a match
// runs on to the end of the line, which a backtracking search pays for once per start.
[[nodiscard]] std::string make_unfinished_links_line(std::size_t size,
                                                     std::string_view course_domain);

// How many unfinished links make_unfinished_links_line() writes for `size`.
[[nodiscard]] std::size_t unfinished_link_count(std::size_t size);

// A page made of one shape repeated, of the kind that makes a careless parser spend time or memory
// that grows faster than the page: stray end tags under deep nesting, one tag with very many
// attributes, text that never ends, and the like.
struct CraftedShape {
  std::string_view name;
  // A page of about `size` bytes (within one repeat of it). The same size always gives the same
  // page.
  std::string (*make)(std::size_t size);
};

// Every crafted shape, in the order the benchmark shows them.
[[nodiscard]] std::span<const CraftedShape> crafted_shapes();

}  // namespace zab::bench

#endif  // ZAB_BENCH_PAGE_GENERATOR_H_
