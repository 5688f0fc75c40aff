// What the card site asks of a page, answered by each parser under comparison.
//
// The questions are the scraper's own: every element with the class "card-header" and its
// href (start pages), and the href of the first "a" inside the first div whose class list is
// "ui center aligned basic segment" (course pages) or "ui segment" (go pages). Ours answers them
// with its queries; gumbo and libxml2 with a walk over their trees that asks the same, in as
// many passes, so that "parse and query" means the same work for all three. The parse-only
// functions build and free the tree and ask nothing.
#ifndef ZAB_BENCH_CARD_QUERIES_H_
#define ZAB_BENCH_CARD_QUERIES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace zab::bench {

struct CardAnswers {
  std::size_t card_headers = 0;  // with an href
  std::string go_link;
  std::string coupon_link;
};

inline constexpr std::string_view kCardHeaderClass = "card-header";
inline constexpr std::string_view kCourseBoxClasses = "ui center aligned basic segment";
inline constexpr std::string_view kCouponBoxClasses = "ui segment";

// Each returns a number derived from the tree (so that its work cannot be left out).
[[nodiscard]] std::size_t zab_parse_only(std::string_view page);
[[nodiscard]] std::size_t gumbo_parse_only(std::string_view page);
[[nodiscard]] std::size_t libxml_parse_only(std::string_view page);

[[nodiscard]] CardAnswers zab_card_answers(std::string_view page);
[[nodiscard]] CardAnswers gumbo_card_answers(std::string_view page);
[[nodiscard]] CardAnswers libxml_card_answers(std::string_view page);

// Once per process, before libxml2 is used from the benchmark.
void init_libxml();

}  // namespace zab::bench

#endif  // ZAB_BENCH_CARD_QUERIES_H_
