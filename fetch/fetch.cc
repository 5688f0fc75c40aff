// The real client: one libcurl easy transfer per fetch.
#include "fetch/fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "build_settings.h"
#include "fetch/classify.h"
#include "fetch/decode_body.h"
#include "fetch/perform.h"
#include "fetch/proxy_variables.h"
#include "fetch/system_proxy.h"
#include "fetch/tls_options.h"
#include "fetch/url_handle.h"
#include "os/internet_settings.h"

namespace zab::fetch {
namespace {

constexpr long kMaxRedirects = 30;
constexpr char kAllowedProtocols[] = "http,https";

// libcurl's process-wide state. The first fetch sets it up (a function-local static, so racing
// worker threads wait for one initialisation); it is torn down at exit.
class CurlLibrary {
 public:
  CurlLibrary() : result_(curl_global_init(CURL_GLOBAL_DEFAULT)) {}
  ~CurlLibrary() {
    if (result_ == CURLE_OK) curl_global_cleanup();
  }
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;

  CURLcode result() const { return result_; }

 private:
  CURLcode result_;
};

CURLcode init_library_once() {
  static const CurlLibrary library;
  return library.result();
}

// The lines around the bodies that libcurl keeps until the fetch ends (its headers API, where it is
// built in, holds every one): a proxy's CONNECT reply, 1xx responses, the header lines of the
// final response and its trailers, of one hop and of all the hops of a fetch. Far more than any
// site needs, and below libcurl's own cap so that over HTTP/1.1 this program's answer comes first
// whichever libcurl it runs on: Debian's 7.88.1 counts all but the trailers of the whole fetch
// against 300 KiB and reports passing it like a broken connection, and curl 8 has the same
// 300 KiB cap. Over HTTP/2 a block meets libcurl's 128 KiB before these callbacks see it:
// http2_cap_refusal() names that.
constexpr std::size_t kMaxHopHeaderBytes = 256 * 1024;
constexpr std::size_t kMaxFetchHeaderBytes = 288 * 1024;

// What the callbacks learn during one transfer. It must outlive the easy handle that points at it.
struct Transfer {
  CURL* handle = nullptr;
  std::string body;
  FetchPhase phase = FetchPhase::kConnecting;
  // Whether the next header line is the first of a response: its status line.
  bool at_status_line = false;
  // Whether the response whose headers are arriving is a 1xx, which another response follows.
  bool informational = false;
  // Whether the hop under way has sent its request, so that the next connection or request
  // starts another hop.
  bool request_sent = false;
  std::size_t hop_header_bytes = 0;
  std::size_t fetch_header_bytes = 0;
  // Set when this program ended the transfer, and why.
  const char* refused = nullptr;
  char error[CURL_ERROR_SIZE] = "";
};

Transfer& transfer_of(void* user) { return *static_cast<Transfer*>(user); }

size_t on_body(char* data, size_t size, size_t count, void* user) {
  try {
    Transfer& transfer = transfer_of(user);
    // One buffer of the announced size instead of a doubling chain of copies; a compressed body
    // announces less than it decodes to and still grows from there.
    if (transfer.body.empty()) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
              CURLE_OK &&
          length > 0) {
        transfer.body.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, 64 << 20)));
      }
    }
    if (size * count > kMaxBodyBytes - transfer.body.size()) {
      transfer.refused = "the body is larger than 256 MiB";
      return 0;
    }
    transfer.body.append(data, size * count);
  } catch (const std::bad_alloc&) {
    return 0;  // libcurl ends the transfer with a write error
  }
  return size * count;
}

// Counts every line in every phase, since libcurl keeps them all. Tracks the phase from the header
// block: the blank line that ends a final response's headers starts its body. A proxy's CONNECT
// reply (while connecting) and trailers (while the body is read) change no phase.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  Transfer& transfer = transfer_of(user);
  std::string_view line(data, size * count);
  transfer.hop_header_bytes += line.size();
  transfer.fetch_header_bytes += line.size();
  if (transfer.hop_header_bytes > kMaxHopHeaderBytes) {
    transfer.refused = "the response's header lines pass 256 KiB";
    return 0;
  }
  if (transfer.fetch_header_bytes > kMaxFetchHeaderBytes) {
    transfer.refused = "the header lines of the fetch's responses pass 288 KiB";
    return 0;
  }
  if (transfer.phase != FetchPhase::kAwaitingResponse) return line.size();
  if (transfer.at_status_line) {
    transfer.at_status_line = false;
    std::size_t space = line.find(' ');
    transfer.informational = line.starts_with("HTTP/") && space != std::string_view::npos &&
                             space + 1 < line.size() && line[space + 1] == '1';
  } else if (line == "\r\n" || line == "\n") {
    if (transfer.informational) {
      transfer.at_status_line = true;
    } else {
      transfer.phase = FetchPhase::kReadingBody;
    }
  }
  return line.size();
}

// Called for every new connection, including those a redirect opens. A hop on a new connection
// starts here, not at its request: a proxy's CONNECT reply comes before it.
int on_new_socket(void* user, curl_socket_t /*socket*/, curlsocktype /*purpose*/) {
  Transfer& transfer = transfer_of(user);
  transfer.phase = FetchPhase::kConnecting;
  if (transfer.request_sent) {
    transfer.request_sent = false;
    transfer.hop_header_bytes = 0;
  }
  return CURL_SOCKOPT_OK;
}

// Called once per hop, on a new or reused connection, just before the request goes out. A hop on
// the connection of the one before starts here.
int on_request(void* user, char* /*remote_ip*/, char* /*local_ip*/, int /*remote_port*/,
               int /*local_port*/) {
  Transfer& transfer = transfer_of(user);
  transfer.phase = FetchPhase::kAwaitingResponse;
  transfer.at_status_line = true;
  transfer.informational = false;
  if (transfer.request_sent) transfer.hop_header_bytes = 0;
  transfer.request_sent = true;
  return CURL_PREREQFUNC_OK;
}

// libcurl sends no User-Agent unless given one; this is the identification it would use.
const std::string& user_agent() {
  static const std::string agent =
      std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;
  return agent;
}

// The link as the client sends it, parsed without scheme guessing, so that a relative or
// scheme-less link fails here instead of being taken for http.
UrlHandle parse_link(const std::string& link) {
  const std::optional<std::string> request = client_link(link);
  if (!request) {
    throw_fetch_failure(FailureKind::kOther, link, link_refusal(link));
  }
  UrlHandle parsed(curl_url());
  if (parsed == nullptr) throw std::bad_alloc();
  CURLUcode result = curl_url_set(parsed.get(), CURLUPART_URL, request->c_str(), 0);
  if (result != CURLUE_OK)
    throw_fetch_failure(FailureKind::kOther, link, curl_url_strerror(result));
  return parsed;
}

std::string final_link_of(CURL* handle, const std::string& link) {
  const char* effective = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK ||
      effective == nullptr) {
    return link;
  }
  return effective;
}

template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value, const std::string& link) {
  CURLcode result = curl_easy_setopt(handle, option, value);
  if (result != CURLE_OK) {
    throw_fetch_failure(classify(result, FetchPhase::kConnecting, 0), link,
                        curl_easy_strerror(result));
  }
}

// For options that some TLS back ends lack (Schannel keeps no folder of authorities): a back end
// without one has nothing to turn off, so that is no failure.
template <typename Value>
void set_option_if_supported(CURL* handle, CURLoption option, Value value,
                             const std::string& link) {
  CURLcode result = curl_easy_setopt(handle, option, value);
  if (result != CURLE_OK && result != CURLE_NOT_BUILT_IN && result != CURLE_UNKNOWN_OPTION) {
    throw_fetch_failure(classify(result, FetchPhase::kConnecting, 0), link,
                        curl_easy_strerror(result));
  }
}

// Read as libcurl reads them, so that a variable counts exactly when libcurl would use it.
bool proxy_variable_set() {
  return std::ranges::any_of(kProxyVariables, [](const char* name) {
    const CurlText value(curl_getenv(name));
    return value != nullptr && value.get()[0] != '\0';
  });
}

LinkScheme scheme_of(CURLU* parsed) {
  char* text = nullptr;
  const CURLUcode result = curl_url_get(parsed, CURLUPART_SCHEME, &text, 0);
  const CurlText scheme(result == CURLUE_OK ? text : nullptr);
  // libcurl gives the scheme in lower case.
  const bool https = scheme != nullptr && std::string_view(scheme.get()) == "https";
  return https ? LinkScheme::kHttps : LinkScheme::kHttp;
}

// The proxy of the system's Internet settings, unless the environment names one (or the hosts
// that go without), which libcurl then follows as it always does. The proxy is chosen by the
// link's scheme and kept for every redirect, which libcurl offers no way to choose again.
void use_system_proxy(CURL* handle, CURLU* parsed, const std::string& link) {
  if (proxy_variable_set()) return;
  const os::InternetSettings settings = os::internet_settings();
  const std::optional<ProxyChoice> choice =
      system_proxy(scheme_of(parsed), settings.proxy, settings.proxy_bypass);
  if (!choice) return;
  set_option(handle, CURLOPT_PROXY, choice->proxy.c_str(), link);
  set_option(handle, CURLOPT_NOPROXY, choice->no_proxy.c_str(), link);
}

void use_tls_options(CURL* handle, const TlsOptions& options, const std::string& link) {
  set_option(handle, CURLOPT_SSL_VERIFYPEER, options.verify_peer, link);
  set_option(handle, CURLOPT_SSL_VERIFYHOST, options.verify_host, link);
  if (options.ca_bundle != nullptr) set_option(handle, CURLOPT_CAINFO, options.ca_bundle, link);
  if (options.clear_ca_path) {
    set_option_if_supported(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr), link);
  }
  if (options.ssl_options != 0) {
    set_option_if_supported(handle, CURLOPT_SSL_OPTIONS, options.ssl_options, link);
  }
}

void configure(CURL* handle, CURLU* parsed, Transfer& transfer, const std::string& link) {
  set_option(handle, CURLOPT_ERRORBUFFER, transfer.error, link);
  set_option(handle, CURLOPT_CURLU, parsed, link);
  set_option(handle, CURLOPT_PROTOCOLS_STR, kAllowedProtocols, link);
  set_option(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols, link);
  set_option(handle, CURLOPT_FOLLOWLOCATION, 1L, link);
  set_option(handle, CURLOPT_MAXREDIRS, kMaxRedirects, link);
  // A SOCKS5 proxy that chose GSS-API would get the user's own Windows or Kerberos login, which
  // libcurl offers by default wherever it has SSPI or GSS-API (Schannel needs SSPI); a proxy link's
  // user and password need the user/password method alone.
  set_option(handle, CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_BASIC), link);
  use_system_proxy(handle, parsed, link);
  set_option(handle, CURLOPT_USERAGENT, user_agent().c_str(), link);
  // Empty: offer every encoding this libcurl can decode, and decode it.
  set_option(handle, CURLOPT_ACCEPT_ENCODING, "", link);
  // Empty: start the cookie engine with no cookies, so a cookie a redirect sets goes with the
  // next hop; the handle and its cookies end with this fetch.
  set_option(handle, CURLOPT_COOKIEFILE, "", link);
  // Signals are process-wide and fetches run on several threads at once.
  set_option(handle, CURLOPT_NOSIGNAL, 1L, link);
  use_tls_options(handle, tls_options(settings::kCaBundle), link);
  set_option(handle, CURLOPT_WRITEFUNCTION, on_body, link);
  set_option(handle, CURLOPT_WRITEDATA, &transfer, link);
  set_option(handle, CURLOPT_HEADERFUNCTION, on_header, link);
  set_option(handle, CURLOPT_HEADERDATA, &transfer, link);
  set_option(handle, CURLOPT_SOCKOPTFUNCTION, on_new_socket, link);
  set_option(handle, CURLOPT_SOCKOPTDATA, &transfer, link);
  set_option(handle, CURLOPT_PREREQFUNCTION, on_request, link);
  set_option(handle, CURLOPT_PREREQDATA, &transfer, link);
}

}  // namespace

namespace internal {

EasyHandle new_handle(const std::string& link) {
  const CURLcode result = init_library_once();
  if (result != CURLE_OK)
    throw_fetch_failure(FailureKind::kOther, link, curl_easy_strerror(result));
  EasyHandle handle(curl_easy_init());
  if (handle == nullptr) throw std::bad_alloc();
  return handle;
}

Page perform(const std::string& link, EasyHandle given) {
  UrlHandle parsed = parse_link(link);
  Transfer transfer;
  // Held here, after the transfer and the parsed link it points at, so that it goes first.
  const EasyHandle handle = std::move(given);
  transfer.handle = handle.get();
  configure(handle.get(), parsed.get(), transfer, link);

  CURLcode result = curl_easy_perform(handle.get());
  if (result != CURLE_OK && transfer.refused != nullptr) {
    throw_fetch_failure(FailureKind::kOther, link, transfer.refused);
  }
  if (result != CURLE_OK) {
    if (const char* refusal = http2_cap_refusal(result, transfer.phase, transfer.error)) {
      throw_fetch_failure(FailureKind::kOther, link, refusal);
    }
    long os_errno = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_OS_ERRNO, &os_errno);
    std::string detail = transfer.error[0] != '\0' ? transfer.error : curl_easy_strerror(result);
    throw_fetch_failure(classify(result, transfer.phase, static_cast<int>(os_errno)), link,
                        std::move(detail));
  }
  // The Content-Type of the last response, the one whose body was read.
  const char* content_type = nullptr;
  if (curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_TYPE, &content_type) != CURLE_OK) {
    content_type = nullptr;
  }
  Page page;
  page.final_link = final_link_of(handle.get(), link);
  try {
    page.body = decode_body(std::move(transfer.body), content_type != nullptr ? content_type : "");
  } catch (const DecodeError& failure) {
    throw_fetch_failure(FailureKind::kOther, link, failure.what());
  }
  return page;
}

}  // namespace internal

Page fetch_page(const std::string& link) {
  return internal::perform(link, internal::new_handle(link));
}

}  // namespace zab::fetch
