// Reading a link found on a page against the link of that page.
#ifndef ZAB_FETCH_LINK_RESOLUTION_H_
#define ZAB_FETCH_LINK_RESOLUTION_H_

#include <string>
#include <string_view>

namespace zab::fetch {

// resolve_link()
//
// `link`, as written in the page at `base`, made absolute. The link is first trimmed as
// trimmed_link() does (link_text.h). A link that names a scheme is then returned as it stands;
// any other is resolved against `base` by RFC 3986 section 5.2 (strict): fragment-only and
// query-only references, dot segments, network-path references and all. When `base` names no
// scheme, the trimmed link is returned, so that fetching it reports the fault. Text that a link
// may not hold is left for the fetch to encode. Pure; any thread.
//
//   resolve_link("https://x.example/a/b?q", "../c");       // "https://x.example/c"
//   resolve_link("https://x.example/a/b?q", "#top");       // "https://x.example/a/b?q#top"
//   resolve_link("https://x.example/a/b", "//y.example/");  // "https://y.example/"
//   resolve_link("https://x.example/", "file:///etc/passwd");  // as written
[[nodiscard]] std::string resolve_link(std::string_view base, std::string_view link);

}  // namespace zab::fetch

#endif  // ZAB_FETCH_LINK_RESOLUTION_H_
