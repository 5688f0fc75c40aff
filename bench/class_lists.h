// Class-list tests with the meaning the program's queries give them, their spaces included, for
// the walks over the other parsers' trees, so that all three parsers are asked exactly the same
// questions.
#ifndef ZAB_BENCH_CLASS_LISTS_H_
#define ZAB_BENCH_CLASS_LISTS_H_

#include <string_view>

#include "text/ascii.h"

namespace zab::bench {

// Calls `visit` with each class in `classes` until it returns true; returns whether one did.
template <typename Visit>
bool any_class(std::string_view classes, Visit visit) {
  std::size_t i = 0;
  for (;;) {
    while (i < classes.size() && ascii::is_html_space(classes[i])) ++i;
    if (i == classes.size()) return false;
    const std::size_t begin = i;
    while (i < classes.size() && !ascii::is_html_space(classes[i])) ++i;
    if (visit(classes.substr(begin, i - begin))) return true;
  }
}

inline bool has_class(std::string_view classes, std::string_view name) {
  return any_class(classes, [&](std::string_view one) { return one == name; });
}

// One class equals `text`, or all of them joined by single spaces do.
inline bool class_list_matches(std::string_view classes, std::string_view text) {
  std::size_t joined = 0;
  bool joined_matches = true;
  bool first = true;
  const bool equal_class = any_class(classes, [&](std::string_view one) {
    if (one == text) return true;
    if (!first) joined_matches = joined_matches && joined < text.size() && text[joined++] == ' ';
    first = false;
    joined_matches = joined_matches && text.substr(joined, one.size()) == one;
    joined += one.size();
    return false;
  });
  return equal_class || (joined_matches && joined == text.size());
}

}  // namespace zab::bench

#endif  // ZAB_BENCH_CLASS_LISTS_H_
