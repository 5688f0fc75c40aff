// Internal to fetch/: the real client's one fetch, on an easy handle that its caller makes and may
// give options of its own first. The program's fetches give none (fetch_page() in fetch.h); tests
// limit a fetch's whole time or ask a proxy for a tunnel on the handle through fetch_testing.h,
// which only they link.
#ifndef ZAB_FETCH_PERFORM_H_
#define ZAB_FETCH_PERFORM_H_

#include <curl/curl.h>

#include <memory>
#include <string>

#include "fetch/fetch.h"

namespace zab::fetch::internal {

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

// new_handle()
//
// A fresh easy handle, libcurl set up first when this is the process's first fetch. Throws
// OtherFetchFailure for `link` when libcurl cannot be set up, std::bad_alloc without a handle.
[[nodiscard]] EasyHandle new_handle(const std::string& link);

// perform()
//
// What fetch_page() does, on `handle` from new_handle(). The options the client sets are its own;
// one the caller set that the client does not touch (CURLOPT_TIMEOUT_MS, CURLOPT_HTTPPROXYTUNNEL)
// stays in effect.
[[nodiscard]] Page perform(const std::string& link, EasyHandle handle);

}  // namespace zab::fetch::internal

#endif  // ZAB_FETCH_PERFORM_H_
