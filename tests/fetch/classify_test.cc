/*
 * Pins down how a failed libcurl transfer becomes the kind of failure the program reports.
 * classify() takes the result code, the phase the transfer had reached and the system's errno; the
 * first test shows how phase and errno weigh in, and the next two cover codes whose kind must not
 * depend on the phase. The last test covers http2_cap_refusal(), which recognises one particular
 * broken read by its error text and returns a message for it, or null.
 */
#include "fetch/classify.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace zab::fetch {
namespace {

constexpr FetchPhase kConnecting = FetchPhase::kConnecting;
constexpr FetchPhase kAwaiting = FetchPhase::kAwaitingResponse;
constexpr FetchPhase kBody = FetchPhase::kReadingBody;
// The tests that promise a result in every phase loop over this list, so a phase added to
// FetchPhase is covered there once it is added here too.
constexpr FetchPhase kPhases[] = {kConnecting, kAwaiting, kBody};
// Written as a number so that the rows using it also build where there are no Winsock headers.
// ETIMEDOUT has a different value, so both are tried.
constexpr int kWinsockTimedOut = 10060;

// A failed read with ECONNRESET is a connection failure while connecting or awaiting the response,
// but kOther once the body is being read. With ETIMEDOUT it is a read time-out while awaiting and
// a connection failure in the other two phases.
TEST(Classify, PhaseAndErrnoDecideTimeoutsAndBrokenReads) {
  struct Case {
    CURLcode code;
    FetchPhase phase;
    int os_errno;
    FailureKind expected;
  } cases[] = {
      // A client time-out: a slow connect, a response that never came, a body that stalled.
      {CURLE_OPERATION_TIMEDOUT, kConnecting, 0, FailureKind::kConnection},
      {CURLE_OPERATION_TIMEDOUT, kAwaiting, 0, FailureKind::kReadTimeout},
      {CURLE_OPERATION_TIMEDOUT, kBody, 0, FailureKind::kConnection},
      // A failed read: the operating system's "timed out" only means a read time-out while the
      // response is awaited.
      {CURLE_RECV_ERROR, kConnecting, ETIMEDOUT, FailureKind::kConnection},
      {CURLE_RECV_ERROR, kConnecting, ECONNRESET, FailureKind::kConnection},
      {CURLE_RECV_ERROR, kAwaiting, ETIMEDOUT, FailureKind::kReadTimeout},
      {CURLE_RECV_ERROR, kAwaiting, kWinsockTimedOut, FailureKind::kReadTimeout},
      {CURLE_RECV_ERROR, kAwaiting, ECONNRESET, FailureKind::kConnection},
      {CURLE_RECV_ERROR, kAwaiting, 0, FailureKind::kConnection},
      {CURLE_RECV_ERROR, kBody, ETIMEDOUT, FailureKind::kConnection},
      {CURLE_RECV_ERROR, kBody, kWinsockTimedOut, FailureKind::kConnection},
      {CURLE_RECV_ERROR, kBody, ECONNRESET, FailureKind::kOther},
      {CURLE_RECV_ERROR, kBody, 0, FailureKind::kOther},
      // An HTTP/2 stream reset or GOAWAY reads like a failed read.
      {CURLE_HTTP2_STREAM, kConnecting, 0, FailureKind::kConnection},
      {CURLE_HTTP2_STREAM, kAwaiting, 0, FailureKind::kConnection},
      {CURLE_HTTP2_STREAM, kBody, 0, FailureKind::kOther},
      {CURLE_HTTP2, kAwaiting, 0, FailureKind::kConnection},
      {CURLE_HTTP2, kBody, 0, FailureKind::kOther},
      // An errno that came with some other code changes nothing.
      {CURLE_GOT_NOTHING, kAwaiting, ETIMEDOUT, FailureKind::kConnection},
      {CURLE_PARTIAL_FILE, kBody, ETIMEDOUT, FailureKind::kOther},
      {CURLE_COULDNT_CONNECT, kConnecting, ETIMEDOUT, FailureKind::kConnection},
  };
  for (const Case& c : cases) {
    // The rows have no label, so the trace prints their three inputs to identify a failing one.
    SCOPED_TRACE(testing::Message() << curl_easy_strerror(c.code) << ", phase "
                                    << static_cast<int>(c.phase) << ", errno " << c.os_errno);
    EXPECT_EQ(classify(c.code, c.phase, c.os_errno), c.expected);
  }
}

// Thirteen codes in three phases make 39 checks. The errno is 0, so the code by itself must
// decide: CURLE_GOT_NOTHING stays a connection failure even while the body is read, where
// CURLE_RECV_ERROR with errno 0 gives kOther.
TEST(Classify, UnreachableSiteIsAConnectionFailureInEveryPhase) {
  const CURLcode codes[] = {
      CURLE_COULDNT_RESOLVE_HOST,
      CURLE_COULDNT_RESOLVE_PROXY,
      CURLE_COULDNT_CONNECT,
      CURLE_SSL_CONNECT_ERROR,
      CURLE_PEER_FAILED_VERIFICATION,
      CURLE_SSL_CACERT_BADFILE,
      CURLE_SSL_CERTPROBLEM,
      CURLE_SSL_ISSUER_ERROR,
      CURLE_SSL_INVALIDCERTSTATUS,
      CURLE_SSL_PINNEDPUBKEYNOTMATCH,
      CURLE_PROXY,
      CURLE_SEND_ERROR,
      CURLE_GOT_NOTHING,
  };
  for (CURLcode code : codes) {
    for (FetchPhase phase : kPhases) {
      SCOPED_TRACE(testing::Message()
                   << curl_easy_strerror(code) << ", phase " << static_cast<int>(phase));
      EXPECT_EQ(classify(code, phase, 0), FailureKind::kConnection);
    }
  }
}

TEST(Classify, BadResponsesAndLinksAreOtherFailuresInEveryPhase) {
  const CURLcode codes[] = {
      CURLE_PARTIAL_FILE,        CURLE_TOO_MANY_REDIRECTS,    CURLE_UNSUPPORTED_PROTOCOL,
      CURLE_URL_MALFORMAT,       CURLE_BAD_CONTENT_ENCODING,  CURLE_WEIRD_SERVER_REPLY,
      CURLE_WRITE_ERROR,         CURLE_OUT_OF_MEMORY,         CURLE_FAILED_INIT,
      CURLE_ABORTED_BY_CALLBACK, CURLE_BAD_FUNCTION_ARGUMENT,
  };
  for (CURLcode code : codes) {
    for (FetchPhase phase : kPhases) {
      SCOPED_TRACE(testing::Message()
                   << curl_easy_strerror(code) << ", phase " << static_cast<int>(phase));
      // ETIMEDOUT is passed on purpose. While a response is awaited it turns CURLE_RECV_ERROR into
      // a read time-out, and it must not do that to these codes.
      EXPECT_EQ(classify(code, phase, ETIMEDOUT), FailureKind::kOther);
    }
  }
}

// Only libcurl's full HTTP/2 buffer is the program's limit; every other broken read keeps the kind
// classify() gives it.
TEST(Http2CapRefusal, OnlyTheCapsMessageWhileABlockArrivesIsTheLimit) {
  // This text and the next are paired below with CURLE_RECV_ERROR, the code the cap itself comes
  // with, so their rows show that the code and phase are not enough.
  constexpr std::string_view kReset = "Recv failure: Connection reset by peer";
  constexpr std::string_view kProtocolError =
      "h2_process_pending_input: nghttp2_session_mem_recv() returned -505:Protocol error";
  // One character longer than the cap's message. A comparison by prefix or substring would accept
  // it, so its row demands that the whole text be equal.
  const std::string kCapLonger = std::string(kHttp2CapError) + ".";
  // The phase picks the wording: a block that passes the limit while the response is awaited is
  // reported as header fields, and one that does so during the body as trailers.
  struct Case {
    CURLcode code;
    FetchPhase phase;
    std::string_view error;
    const char* expected;
  } cases[] = {
      {CURLE_RECV_ERROR, kAwaiting, kHttp2CapError,
       "the response's header fields pass 128 KiB over HTTP/2"},
      {CURLE_RECV_ERROR, kBody, kHttp2CapError, "the response's trailers pass 128 KiB over HTTP/2"},
      // No response is arriving while a hop connects.
      {CURLE_RECV_ERROR, kConnecting, kHttp2CapError, nullptr},
      {CURLE_RECV_ERROR, kAwaiting, kReset, nullptr},
      {CURLE_RECV_ERROR, kAwaiting, kProtocolError, nullptr},
      {CURLE_RECV_ERROR, kAwaiting, kCapLonger, nullptr},
      {CURLE_RECV_ERROR, kAwaiting, "", nullptr},
      {CURLE_HTTP2, kAwaiting, kHttp2CapError, nullptr},
      {CURLE_HTTP2_STREAM, kBody, kHttp2CapError, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << curl_easy_strerror(c.code) << ", phase "
                                    << static_cast<int>(c.phase) << ", " << c.error);
    const char* refusal = http2_cap_refusal(c.code, c.phase, c.error);
    if (c.expected == nullptr) {
      EXPECT_EQ(refusal, nullptr);
    } else {
      ASSERT_NE(refusal, nullptr);
      // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
      EXPECT_STREQ(refusal, c.expected);
    }
  }
}

}  // namespace
}  // namespace zab::fetch
