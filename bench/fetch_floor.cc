// The floor of the whole-run benchmark: the same fetches the program makes, one after another, each
// on a fresh libcurl easy handle set up as the program sets up its own, and nothing else. No
// decoding, no parsing, no file: what is left is the network and TLS cost that no program making
// these fetches can avoid.
//
//   zab_bench_fetch_floor CA_BUNDLE LINKS_FILE
//   zab_bench_fetch_stages CA_BUNDLE LINKS_FILE [STAGE...]
//
// LINKS_FILE holds one link per line; an empty one times the start-up alone. Prints one summary
// line on success; on the first failed fetch, names it on standard error and exits with status 1.
// The second build does besides what the program does besides its fetches, each STAGE one piece
// of it (floor_stages.h), so that each piece is timed on its own.
#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bench/floor_stages.h"

namespace {

constexpr long kMaxRedirects = 30;
constexpr char kAllowedProtocols[] = "http,https";

struct EasyHandle {
  CURL* handle = curl_easy_init();
  ~EasyHandle() { curl_easy_cleanup(handle); }
  EasyHandle() = default;
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
};

size_t keep_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// As the program takes them: a TLS back end without such an option (Schannel keeps no folder of
// authorities) has nothing to turn off.
bool supported_or_absent(CURLcode result) {
  return result == CURLE_OK || result == CURLE_NOT_BUILT_IN || result == CURLE_UNKNOWN_OPTION;
}

// The program's own choices, so that both make the same requests and the same handshakes: the
// same encodings offered (and the gzip page decoded), the cookie hop followed in the same fetch,
// the same certificate checks against the same single authority.
bool configure(CURL* handle, const std::string& link, const std::string& ca_bundle,
               const std::string& user_agent, std::string& body, char* error) {
  return curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_URL, link.c_str()) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "") == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_CAINFO, ca_bundle.c_str()) == CURLE_OK &&
         supported_or_absent(
             curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr))) &&
         supported_or_absent(curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS,
                                              static_cast<long>(CURLSSLOPT_NO_REVOKE))) &&
         curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep_body) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body) == CURLE_OK;
}

std::vector<std::string> read_links(const char* path) {
  std::vector<std::string> links;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) links.push_back(line);
  }
  return links;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<zab::bench::FloorStages> stages =
      argc < 3 ? std::nullopt
               : zab::bench::floor_stages(std::vector<std::string>(argv + 3, argv + argc));
  if (!stages) {
    const std::string names = zab::bench::floor_stage_names();
    std::cerr << "usage: " << argv[0] << " CA_BUNDLE LINKS_FILE"
              << (names.empty() ? "" : " [STAGE...], each of " + names) << '\n';
    return 2;
  }
  if (stages->at_start != nullptr) stages->at_start();
  const std::string ca_bundle = argv[1];
  const std::vector<std::string> links = read_links(argv[2]);
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  const std::string user_agent =
      std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;

  std::size_t largest = 0;
  std::size_t total = 0;
  // One buffer for every page, its capacity kept: a page must be held to be read, but growing a
  // fresh buffer for each one costs page faults of fresh memory, which is the allocator's cost,
  // not the network's, and not one a program must pay.
  std::string body;
  for (const std::string& link : links) {
    if (stages->before_fetch != nullptr) stages->before_fetch();
    body.clear();
    char error[CURL_ERROR_SIZE] = "";
    EasyHandle easy;
    CURLcode result = CURLE_OUT_OF_MEMORY;
    if (easy.handle != nullptr &&
        configure(easy.handle, link, ca_bundle, user_agent, body, error)) {
      result = curl_easy_perform(easy.handle);
    }
    if (result != CURLE_OK) {
      std::cerr << "fetch failed: " << link << ": "
                << (error[0] != '\0' ? error : curl_easy_strerror(result)) << '\n';
      curl_global_cleanup();
      return 1;
    }
    largest = std::max(largest, body.size());
    total += body.size();
  }
  curl_global_cleanup();
  std::cout << "pages=" << links.size() << " largest_bytes=" << largest << " total_bytes=" << total
            << '\n';
  if (stages->at_end != nullptr) stages->at_end();
  return 0;
}
