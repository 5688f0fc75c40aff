// Internal to fetch/: one fetch with the real client, and an optional limit on its whole time. The
// program's fetches have none (fetch_page() in fetch.h); tests reach the time-out paths through
// fetch_testing.h, which only they link.
#ifndef ZAB_FETCH_PERFORM_H_
#define ZAB_FETCH_PERFORM_H_

#include <chrono>
#include <optional>
#include <string>

#include "fetch/fetch.h"

namespace zab::fetch::internal {

// What fetch_page() does, abandoned once `timeout` (if any) has passed, redirects included. An
// expiry while the response is awaited throws ReadTimeout; while connecting or while the body is
// read, ConnectionFailure.
[[nodiscard]] Page perform(const std::string& url,
                           std::optional<std::chrono::milliseconds> timeout);

}  // namespace zab::fetch::internal

#endif  // ZAB_FETCH_PERFORM_H_
