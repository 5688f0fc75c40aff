// The one way this program reads a web page.
//
// fetch() makes one plain HTTP GET with the client's defaults and returns the whole body decoded
// to UTF-8 text. It is safe to call from any thread: every call uses a fresh client handle, so no
// connection, cookie or DNS cache carries over from one fetch to the next.
//
// fetch_page() is what a binary links: the real client (library zab_fetch) or the tests' stand-in
// (tests/support/fake_web.h in zab_fake_web); client_link() is shared by both.
#ifndef ZAB_FETCH_FETCH_H_
#define ZAB_FETCH_FETCH_H_

#include <optional>
#include <string>
#include <string_view>

#include "fetch/fetch_failure.h"

namespace zab::fetch {

// The largest body a fetch accepts, counted after decompression.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;

// client_link()
//
// The link that a fetch of `link` requests, the way a browser reads a link written in a page:
// leading and trailing C0 control characters and spaces are stripped, and every tab, CR and LF
// inside is removed; then each byte that may not stand in a link is percent-encoded (C0
// controls, space, '"', '<', '>', '\', '^', '`', '{', '|', '}', DEL, and each byte of a non-ASCII
// character), except non-ASCII bytes in the host, which the client maps to its ASCII form itself.
// Existing "%XX" escapes, a lone "%" and the reserved characters stay as written.
//
// Returns nothing when the result is not an absolute http or https link (any case of the scheme)
// or is longer than the client takes (kMaxLinkBytes); link_refusal() says which. Pure; any thread.
//
//   client_link(" https://x.example/a b\n")  // "https://x.example/a%20b"
//   client_link("/offer/x\" title=\"X")      // nothing: not absolute
//   client_link("file:///etc/passwd")        // nothing
[[nodiscard]] std::optional<std::string> client_link(std::string_view link);

// The longest link the client takes, as it sends it.
inline constexpr std::size_t kMaxLinkBytes = 8'000'000;

// link_refusal()
//
// Why client_link(`link`) gives nothing, as a fetch failure's detail. Pure; any thread.
//
//   link_refusal("/offer/x")  // "not an absolute http or https link"
[[nodiscard]] std::string link_refusal(std::string_view link);

// A fetched page.
struct Page {
  // The body, decoded to UTF-8.
  std::string body;
  // The absolute link the body came from: the last hop after redirects, without a fragment.
  std::string final_link;
};

// fetch_page()
//
// GETs client_link(`link`), following up to 30 redirects (each must stay http or https),
// verifying certificates, with no time-out, retries or credentials of its own. The response
// status is not looked at: the body of an error page is returned like any other. The body is
// decoded by the charset of its Content-Type; a text type without one as ISO-8859-1, any other by
// detection from the bytes; bytes that do not decode become U+FFFD. A body that passes
// kMaxBodyBytes is refused as soon as it does, and so are the lines around the bodies (a proxy's
// CONNECT reply, 1xx responses, header lines, trailers) past 256 KiB in one hop or 288 KiB in all
// the hops of the fetch.
//
// Throws ConnectionFailure, ReadTimeout or OtherFetchFailure (see fetch_failure.h); a `link` for
// which client_link() gives nothing is an OtherFetchFailure, and no request is made.
//
//   Page page = zab::fetch::fetch_page("https://www.example.com/free-courses/?page=1");
[[nodiscard]] Page fetch_page(const std::string& link);

// fetch()
//
// The body of fetch_page(`link`).
//
//   std::string page = zab::fetch::fetch("https://www.example.com/free-courses/?page=1");
[[nodiscard]] inline std::string fetch(const std::string& link) { return fetch_page(link).body; }

}  // namespace zab::fetch

#endif  // ZAB_FETCH_FETCH_H_
