// The one way this program reads a web page.
//
// fetch() makes one plain HTTP GET with the client's defaults and returns the whole body decoded
// to UTF-8 text. It is safe to call from any thread: every call uses a fresh client handle, so no
// connection, cookie or DNS cache carries over from one fetch to the next.
#ifndef ZAB_FETCH_FETCH_H_
#define ZAB_FETCH_FETCH_H_

#include <string>

#include "fetch/fetch_failure.h"

namespace zab::fetch {

// fetch()
//
// GETs the absolute http or https link `url`, following up to 30 redirects (each must stay http
// or https), verifying certificates, with no time-out, retries or credentials of its own. The
// response status is not looked at: the body of an error page is returned like any other. The
// body is decoded by the charset of its Content-Type; a text type without one as ISO-8859-1, any
// other by detection from the bytes; bytes that do not decode become U+FFFD.
//
// Throws ConnectionFailure, ReadTimeout or OtherFetchFailure (see fetch_failure.h).
//
//   std::string page = zab::fetch::fetch("https://www.example.com/free-courses/?page=1");
[[nodiscard]] std::string fetch(const std::string& url);

}  // namespace zab::fetch

#endif  // ZAB_FETCH_FETCH_H_
