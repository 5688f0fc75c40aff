// Maps a failed transfer of the HTTP client to one of the failure kinds of fetch_failure.h.
//
// This is the only place where the client's error codes are read as a failure kind; everything
// above the fetch layer sees FailureKind and the exception classes only. The failures the program
// decides itself, without a code of the client's (a refused link, the header and body limits, an
// undecodable body), are thrown by perform() in fetch.cc: fetch_failure.h says where each comes
// from.
#ifndef ZAB_FETCH_CLASSIFY_H_
#define ZAB_FETCH_CLASSIFY_H_

#include <curl/curl.h>

#include <string_view>

#include "fetch/fetch_failure.h"

namespace zab::fetch {

// How far one hop of a transfer had got when it failed. A redirect starts a new hop, which goes
// through the phases again.
enum class FetchPhase {
  // No request sent on the hop yet: resolving, connecting, proxy tunnel, TLS handshake.
  kConnecting,
  // The request is sent; the header block of the final (non-1xx) response is not complete.
  kAwaitingResponse,
  // The final response's header block has arrived; its body is being read.
  kReadingBody,
};

// classify()
//
// Returns the kind of a transfer that ended with `code` (not CURLE_OK) in `phase`. `os_errno` is
// the operating system's error number that the client reported with it (CURLINFO_OS_ERRNO), 0 if
// none; only a "timed out" number changes the answer. Pure; any thread.
//
//   classify(CURLE_OPERATION_TIMEDOUT, FetchPhase::kAwaitingResponse, 0)  // kReadTimeout
//   classify(CURLE_PARTIAL_FILE, FetchPhase::kReadingBody, 0)             // kOther
[[nodiscard]] FailureKind classify(CURLcode code, FetchPhase phase, int os_errno);

// http2_cap_refusal()
//
// Over HTTP/2, libcurl gathers a response's header fields, and its trailers, in buffers of
// 128 KiB before it hands any of them on, so an endless block meets that cap before the
// program's own limits can see a byte of it. Returns the program's sentence for that failure when
// `code`, `phase` and libcurl's message `error` are exactly what passing the cap gives, else
// nullptr: a failed read of any other kind, or in another phase, keeps its classify() kind. Pure;
// any thread.
//
//   http2_cap_refusal(CURLE_RECV_ERROR, FetchPhase::kAwaitingResponse, kHttp2CapError)
//       // "the response's header fields pass 128 KiB over HTTP/2"
//   http2_cap_refusal(CURLE_RECV_ERROR, FetchPhase::kAwaitingResponse,
//                     "Recv failure: Connection reset by peer")  // nullptr
[[nodiscard]] const char* http2_cap_refusal(CURLcode code, FetchPhase phase,
                                            std::string_view error);

// What libcurl 7.88 says when one of its own HTTP/2 callbacks fails. While a block of header
// fields or trailers arrives, that is its full buffer, or else memory running out or a fault of
// libcurl's own: never a connection that broke, whose read fails with a message of its own.
inline constexpr std::string_view kHttp2CapError =
    "h2_process_pending_input: nghttp2_session_mem_recv() returned -902:The user callback "
    "function failed";

}  // namespace zab::fetch

#endif  // ZAB_FETCH_CLASSIFY_H_
