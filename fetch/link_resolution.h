// Reading a link found on a page against the link of that page.
#ifndef ZAB_FETCH_LINK_RESOLUTION_H_
#define ZAB_FETCH_LINK_RESOLUTION_H_

#include <string>

namespace zab::fetch {

// resolve_link()
//
// `link` as an absolute link. A link that names a scheme is returned as written; any other is
// resolved against `base` by RFC 3986 reference resolution. When that fails (`base` itself is no
// absolute link, say) the link is returned as written, so that fetching it reports the fault.
// Any thread.
//
//   resolve_link("https://x.example/a/b?q", "../c");       // "https://x.example/c"
//   resolve_link("https://x.example/a/b", "//y.example/");  // "https://y.example/"
//   resolve_link("https://x.example/", "file:///etc/passwd");  // as written
[[nodiscard]] std::string resolve_link(const std::string& base, const std::string& link);

}  // namespace zab::fetch

#endif  // ZAB_FETCH_LINK_RESOLUTION_H_
