#include "fetch/classify.h"

#include <cerrno>

namespace zab::fetch {
namespace {

// Winsock reports a timed-out connection as WSAETIMEDOUT, not as the C library's ETIMEDOUT. The
// two numbers never mean anything else on the other platform, so both are checked everywhere and
// no platform header is needed here.
constexpr int kWinsockTimedOut = 10060;

bool is_timed_out(int os_errno) { return os_errno == ETIMEDOUT || os_errno == kWinsockTimedOut; }

// The site could not be reached or the link to it could not be set up, whatever the phase.
bool is_unreachable(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
    case CURLE_QUIC_CONNECT_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
    // The request could not be written: the connection died before the response was awaited.
    case CURLE_SEND_ERROR:
    // The server closed the connection without a single byte of response.
    case CURLE_GOT_NOTHING:
      return true;
    default:
      return false;
  }
}

}  // namespace

FailureKind classify(CURLcode code, FetchPhase phase, int os_errno) {
  if (is_unreachable(code)) return FailureKind::kConnection;
  switch (code) {
    case CURLE_RECV_ERROR:
      switch (phase) {
        case FetchPhase::kConnecting:
          // A handshake that times out is a connect time-out, not a wait for the response.
          return FailureKind::kConnection;
        case FetchPhase::kAwaitingResponse:
          return is_timed_out(os_errno) ? FailureKind::kReadTimeout : FailureKind::kConnection;
        case FetchPhase::kReadingBody:
          // The response had begun: a time-out now is the connection's, and any other break
          // leaves an incomplete body.
          return is_timed_out(os_errno) ? FailureKind::kConnection : FailureKind::kOther;
      }
      break;
    // An HTTP/2 stream reset or GOAWAY: the connection's end, as with a receive error.
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return phase == FetchPhase::kReadingBody ? FailureKind::kOther : FailureKind::kConnection;
    case CURLE_OPERATION_TIMEDOUT:
      return phase == FetchPhase::kAwaitingResponse ? FailureKind::kReadTimeout
                                                    : FailureKind::kConnection;
    default:
      break;
  }
  return FailureKind::kOther;
}

const char* http2_cap_refusal(CURLcode code, FetchPhase phase, std::string_view error) {
  if (code != CURLE_RECV_ERROR || error != kHttp2CapError) return nullptr;
  switch (phase) {
    case FetchPhase::kConnecting:
      break;
    case FetchPhase::kAwaitingResponse:
      return "the response's header fields pass 128 KiB over HTTP/2";
    case FetchPhase::kReadingBody:
      return "the response's trailers pass 128 KiB over HTTP/2";
  }
  return nullptr;
}

}  // namespace zab::fetch
