// The real client against servers that send what no honest site sends: each ends in a body or in
// a failure of a known kind, and none may exhaust the process.
#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fetch/fetch.h"
#include "tests/support/loopback_server.h"

namespace zab::fetch {
namespace {

using testing::loopback::http_response;
using testing::loopback::LoopbackServer;
using testing::loopback::Reply;
using Then = Reply::Then;
using ::testing::HasSubstr;

using HostileServer = testing::loopback::DirectFetchTest;

// Zeros enough to pass the body limit once decompressed.
constexpr std::size_t kBombBytes = kMaxBodyBytes + (8 << 20);
// The bombs are compressed from one buffer of this size, fed again and again, so their hundreds of
// MiB of input are never held whole.
constexpr std::size_t kPiece = 1 << 20;

// window_bits picks the wrapper as well as the window: 15 gives a zlib stream, which HTTP calls
// deflate, and 31 (15 + 16) a gzip one.
std::string zlib_bomb(int window_bits) {
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY),
      Z_OK);
  const std::string zeros(kPiece, '\0');
  std::string out;
  char buffer[1 << 16];
  for (std::size_t fed = 0; fed < kBombBytes; fed += kPiece) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    // The last piece, the one that brings the input up to kBombBytes, must carry Z_FINISH, or the
    // stream would lack its end and checksum.
    const int flush = fed + kPiece >= kBombBytes ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer may mean that more is to come, so deflate is called until it leaves
    // room; by then the piece is used up.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

std::string brotli_bomb() {
  BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  // Well below the encoder's default of 11, which is far slower; it has to be set before
  // compression starts.
  BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
  const std::string zeros(kPiece, '\0');
  std::string out;
  uint8_t buffer[1 << 16];
  for (std::size_t fed = 0; fed < kBombBytes; fed += kPiece) {
    const auto op = fed + kPiece >= kBombBytes ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
    // The encoder moves both of these along as it reads, so each piece sets them back to the head
    // of the same zeros.
    std::size_t available_in = zeros.size();
    const auto* next_in = reinterpret_cast<const uint8_t*>(zeros.data());
    // Runs until the piece is read and the pending output drained, and on the last piece also
    // until the encoder reports the stream finished.
    do {
      std::size_t available_out = sizeof buffer;
      uint8_t* next_out = buffer;
      BrotliEncoderCompressStream(state, op, &available_in, &next_in, &available_out, &next_out,
                                  nullptr);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
    } while (available_in > 0 || BrotliEncoderHasMoreOutput(state) ||
             (op == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(state)));
  }
  BrotliEncoderDestroyInstance(state);
  return out;
}

std::string zstd_bomb() {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  const std::string zeros(kPiece, '\0');
  std::string out;
  char buffer[1 << 16];
  for (std::size_t fed = 0; fed < kBombBytes; fed += kPiece) {
    const auto mode = fed + kPiece >= kBombBytes ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer in{zeros.data(), zeros.size(), 0};
    // Set on each pass to what the encoder still has to flush. With ZSTD_e_end only 0 means that
    // the frame is complete, so the loop may go on after the input is used up; with
    // ZSTD_e_continue the input alone decides.
    std::size_t left;
    do {
      ZSTD_outBuffer output{buffer, sizeof buffer, 0};
      left = ZSTD_compressStream2(context, &output, &in, mode);
      out.append(buffer, output.pos);
    } while (in.pos < in.size || (mode == ZSTD_e_end && left != 0));
  }
  ZSTD_freeCCtx(context);
  return out;
}

// Either body or kind is set, not both; beside a body, detail is empty.
struct Outcome {
  std::optional<std::string> body;
  std::optional<FailureKind> kind;
  std::string detail;
};

Outcome outcome_of(const std::function<std::string()>& call) {
  try {
    return {call(), std::nullopt, ""};
  } catch (const ConnectionFailure& failure) {
    return {std::nullopt, FailureKind::kConnection, failure.detail()};
  } catch (const ReadTimeout& failure) {
    return {std::nullopt, FailureKind::kReadTimeout, failure.detail()};
  } catch (const OtherFetchFailure& failure) {
    return {std::nullopt, FailureKind::kOther, failure.detail()};
  }
}

// The server is local to the call and outlives the fetch, so each call starts from its own first
// reply.
Outcome fetch_from(std::vector<Reply> replies) {
  LoopbackServer server;
  server.start(std::move(replies));
  return outcome_of([&] { return fetch(server.url("/")); });
}

TEST_F(HostileServer, ABodyUnderTheLimitIsFetchedWhole) {
  std::string body(64 << 20, 'x');
  // The marker overwrites the last six bytes, so the size stays 64 MiB and a body with a damaged
  // end is told apart.
  body.replace(body.size() - 6, 6, "coupon");
  const Outcome outcome = fetch_from({{http_response("200 OK", {}, body)}});
  ASSERT_TRUE(outcome.body) << outcome.detail;
  EXPECT_EQ(outcome.body->size(), body.size());
  EXPECT_TRUE(outcome.body->ends_with("coupon"));
}

TEST_F(HostileServer, ABodyThatDecompressesPastTheLimitIsRefused) {
  struct Case {
    const char* encoding;
    std::string bomb;
  };
  const Case cases[] = {{"gzip", zlib_bomb(31)},
                        {"deflate", zlib_bomb(15)},
                        {"br", brotli_bomb()},
                        {"zstd", zstd_bomb()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    // A few hundred kilobytes on the wire at most.
    EXPECT_LT(c.bomb.size(), std::size_t{2} << 20);
    const Outcome outcome = fetch_from(
        {{http_response("200 OK", {std::string("Content-Encoding: ") + c.encoding}, c.bomb)}});
    EXPECT_EQ(outcome.kind, FailureKind::kOther);
    // A decoder's error could be kOther as well; the figure in the detail shows that the body
    // limit ended the fetch.
    EXPECT_THAT(outcome.detail, HasSubstr("256 MiB"));
  }
}

TEST_F(HostileServer, BrokenFramingEndsAsItsKind) {
  const std::string start = "HTTP/1.1 200 OK\r\n";
  // Each case sets either body or kind and the test compares both. A break once the body has begun
  // is kOther, even a reset after 50000 of 100000 bytes. The last case gives its strings' lengths
  // because they hold a NUL: of the 6 bytes sent, 0xff and the incomplete 0xc3 each become the
  // 3-byte U+FFFD, which makes 4 + 2 * 3 = 10.
  struct Case {
    const char* why;
    std::vector<Reply> replies;
    std::optional<std::string> body;
    std::optional<FailureKind> kind;
  };
  const Case cases[] = {
      {"a Content-Length larger than the body",
       {{start + "Content-Length: 100\r\n\r\nshort", Then::kClose}},
       std::nullopt,
       FailureKind::kOther},
      {"a Content-Length smaller than the body: the length counts",
       {{start + "Content-Length: 5\r\nConnection: close\r\n\r\nshort and more", Then::kClose}},
       "short",
       std::nullopt},
      {"a bad chunk size",
       {{start + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", Then::kClose}},
       std::nullopt,
       FailureKind::kOther},
      {"a reset in the middle of the body",
       {{start + "Content-Length: 100000\r\n\r\n" + std::string(50000, 'x'), Then::kReset}},
       std::nullopt,
       FailureKind::kOther},
      {"a header line that starts like a status line does not hide the body's start",
       {{start + "HTTP/1 1x: y\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'x'),
         Then::kReset}},
       std::nullopt,
       FailureKind::kOther},
      {"NUL bytes and invalid UTF-8 in the body",
       {{http_response("200 OK", {"Content-Type: text/html; charset=utf-8"},
                       std::string("a\0b\xff\xc3(", 6))}},
       std::string("a\0b\xef\xbf\xbd\xef\xbf\xbd(", 10),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome outcome = fetch_from(c.replies);
    EXPECT_EQ(outcome.body, c.body) << outcome.detail;
    EXPECT_EQ(outcome.kind, c.kind) << outcome.detail;
  }
}

TEST_F(HostileServer, HeadersPastTheirLimitAreAnAnswerNotABrokenConnection) {
  std::string many_lines = "HTTP/1.1 200 OK\r\n";
  while (many_lines.size() < (400 << 10))
    many_lines += "X-Filler: " + std::string(90, 'f') + "\r\n";
  // One interim response is 25 bytes, so it takes 16384 of them to reach 400 KiB: no single header
  // block is large, only their sum.
  std::string endless_interim;
  while (endless_interim.size() < (400 << 10)) endless_interim += "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string one_long_line =
      "HTTP/1.1 200 OK\r\nX-Long: " + std::string(1 << 20, 'l') + "\r\n\r\n";
  for (const std::string& reply : {many_lines, endless_interim, one_long_line}) {
    SCOPED_TRACE(reply.substr(0, 40));
    // The connection is held open after the reply, so a client that read on past its limits would
    // end in a timeout, which is not kOther.
    const Outcome outcome = fetch_from({{reply, Then::kHold}});
    EXPECT_EQ(outcome.kind, FailureKind::kOther) << outcome.detail;
  }
}

TEST_F(HostileServer, RedirectsLeaveHttpNeverAndFollowRelativeLocations) {
  for (const char* target :
       {"file:///etc/passwd", "ftp://127.0.0.1/", "dict://127.0.0.1/", "gopher://127.0.0.1/"}) {
    SCOPED_TRACE(target);
    const Outcome outcome =
        fetch_from({{http_response("302 Found", {std::string("Location: ") + target}, "")}});
    EXPECT_EQ(outcome.kind, FailureKind::kOther) << outcome.detail;
  }
  LoopbackServer server;
  server.start({{http_response("302 Found", {"Location: no-scheme.example/next"}, "")},
                {http_response("200 OK", {}, "relative")}});
  // Without a scheme the location is a path, though it looks like a host: resolved against /a/b it
  // replaces the b and stays on the same server.
  const Page page = fetch_page(server.url("/a/b"));
  EXPECT_EQ(page.body, "relative");
  EXPECT_EQ(page.final_link, server.url("/a/no-scheme.example/next"));
}

}  // namespace
}  // namespace zab::fetch
