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

}  // namespace zab::fetch

#endif  // ZAB_FETCH_CLASSIFY_H_
