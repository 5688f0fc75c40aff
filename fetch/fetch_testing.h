// Test-only entry points of the real HTTP client, in the zab_fetch_testing library that only tests
// link. Production code calls fetch() (fetch.h), which has no time-out and tunnels through a
// proxy only for https; these exist so tests can reach the time-out paths without waiting on the
// operating system, and a proxy's tunnel with a plain server behind it.
#ifndef ZAB_FETCH_FETCH_TESTING_H_
#define ZAB_FETCH_FETCH_TESTING_H_

#include <chrono>
#include <string>

#include "fetch/fetch_failure.h"

namespace zab::fetch {

// fetch_with_timeout()
//
// FOR TESTS ONLY. Does what fetch() does, except that the whole transfer, redirects included, is
// abandoned once `timeout` has passed. An expiry while the response is awaited throws ReadTimeout;
// while connecting or while the body is read, ConnectionFailure. Otherwise the same results and
// failures as fetch(); any thread.
//
//   fetch_with_timeout("http://127.0.0.1:8080/slow", std::chrono::milliseconds(500));
[[nodiscard]] std::string fetch_with_timeout(const std::string& link,
                                             std::chrono::milliseconds timeout);

// fetch_through_tunnel()
//
// FOR TESTS ONLY. Does what fetch() does, except that a proxy, when one is used, is asked for a
// tunnel (CONNECT) for an http link too, as it is for an https one, so that one plain server can
// be the proxy and the site behind it. The same results and failures as fetch(); any thread.
//
//   fetch_through_tunnel("http://site.invalid/");  // with http_proxy set in the environment
[[nodiscard]] std::string fetch_through_tunnel(const std::string& link);

}  // namespace zab::fetch

#endif  // ZAB_FETCH_FETCH_TESTING_H_
