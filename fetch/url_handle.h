// Owners of libcurl's URL handles and of the text it hands out.
#ifndef ZAB_FETCH_URL_HANDLE_H_
#define ZAB_FETCH_URL_HANDLE_H_

#include <curl/curl.h>

#include <memory>

namespace zab::fetch {

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

}  // namespace zab::fetch

#endif  // ZAB_FETCH_URL_HANDLE_H_
