// The first step of reading a link written in a page, shared by resolution and the fetch.
#ifndef ZAB_FETCH_LINK_TEXT_H_
#define ZAB_FETCH_LINK_TEXT_H_

#include <string>
#include <string_view>

namespace zab::fetch {

// `link` without leading and trailing C0 control characters and spaces, and without any tab, CR
// or LF inside, as browsers read an href.
//
//   trimmed_link(" /a\n/b\t")  // "/a/b"
[[nodiscard]] std::string trimmed_link(std::string_view link);

}  // namespace zab::fetch

#endif  // ZAB_FETCH_LINK_TEXT_H_
