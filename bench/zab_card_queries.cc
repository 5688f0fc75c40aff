// The program's own parser, called the way the card-site scraper calls it: parse() viewing the
// caller's text, then the queries.
#include <optional>

#include "bench/card_queries.h"
#include "html/queries.h"
#include "html/tree.h"

namespace zab::bench {
namespace {

std::string link_in_box(const html::Document& doc, std::string_view box_classes) {
  const html::Element* box = html::find_first_by_class_list(doc, "div", box_classes);
  if (box == nullptr) return {};
  const html::Element* anchor = html::find_first_descendant(doc, *box, "a");
  if (anchor == nullptr) return {};
  return std::string(html::attribute(*anchor, "href").value_or(""));
}

}  // namespace

std::size_t zab_parse_only(std::string_view page) { return html::parse(page).elements().size(); }

CardAnswers zab_card_answers(std::string_view page) {
  const html::Document doc = html::parse(page);
  CardAnswers answers;
  for (const html::Element* header : html::find_all_with_class(doc, kCardHeaderClass)) {
    if (html::attribute(*header, "href")) ++answers.card_headers;
  }
  answers.go_link = link_in_box(doc, kCourseBoxClasses);
  answers.coupon_link = link_in_box(doc, kCouponBoxClasses);
  return answers;
}

}  // namespace zab::bench
