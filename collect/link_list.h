// The list type every scraper takes and returns.
#ifndef ZAB_COLLECT_LINK_LIST_H_
#define ZAB_COLLECT_LINK_LIST_H_

#include <string>
#include <vector>

namespace zab::collect {

// An ordered list of links (offer links, course-page links, go links or coupon links), each
// taken exactly as a page gives it. Duplicates stay until the collection run removes them.
using LinkList = std::vector<std::string>;

}  // namespace zab::collect

#endif  // ZAB_COLLECT_LINK_LIST_H_
