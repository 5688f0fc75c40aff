#include "fetch/fetch_testing.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "fetch/perform.h"

namespace zab::fetch {

std::string fetch_with_timeout(const std::string& link, std::chrono::milliseconds timeout) {
  internal::EasyHandle handle = internal::new_handle(link);
  const auto milliseconds =
      static_cast<long>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, LONG_MAX));
  const CURLcode result = curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, milliseconds);
  if (result != CURLE_OK)
    throw_fetch_failure(FailureKind::kOther, link, curl_easy_strerror(result));
  return internal::perform(link, std::move(handle)).body;
}

std::string fetch_through_tunnel(const std::string& link) {
  internal::EasyHandle handle = internal::new_handle(link);
  const CURLcode result = curl_easy_setopt(handle.get(), CURLOPT_HTTPPROXYTUNNEL, 1L);
  if (result != CURLE_OK)
    throw_fetch_failure(FailureKind::kOther, link, curl_easy_strerror(result));
  return internal::perform(link, std::move(handle)).body;
}

}  // namespace zab::fetch
