// The real client against servers whose lines around a body do not end: every line of a response
// that the client keeps counts, whether it comes before the tunnel (a proxy's CONNECT reply),
// before the body or after it (trailers), against a limit for each hop and one for the whole
// fetch, and passing either is the program's own answer, the same whichever libcurl it runs on.
// A single line that never ends meets libcurl's own cap of a line first.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fetch/fetch.h"
#include "fetch/fetch_testing.h"
#include "tests/support/loopback_server.h"

namespace zab::fetch {
namespace {

using testing::loopback::LoopbackServer;
using testing::loopback::ProxyEnvironment;
using testing::loopback::Reply;
using Then = Reply::Then;

using HeaderLimits = testing::loopback::DirectFetchTest;

constexpr char kHopLimitPassed[] = "the response's header lines pass 256 KiB";
constexpr char kFetchLimitPassed[] = "the header lines of the fetch's responses pass 288 KiB";
constexpr std::size_t kHopLimit = 256 << 10;
constexpr std::size_t kFetchLimit = 288 << 10;
// Far past both limits and past what the sockets between server and client hold, so that the
// server sees whether the client read it all.
constexpr std::size_t kFloodBytes = 64 << 20;

// A header line of `length` bytes (at least 12), CR LF included.
std::string filler_line(std::size_t length) {
  return "X-Filler: " + std::string(length - 12, 'f') + "\r\n";
}

// Header lines of `bytes` bytes in all (at least 12).
std::string filler(std::size_t bytes) {
  std::string lines;
  while (bytes - lines.size() > 100 + 12) lines += filler_line(100);
  return lines + filler_line(bytes - lines.size());
}

// A header block of exactly `bytes` bytes, from `start` (a status line and any header lines) to
// the blank line that ends it.
std::string header_block(const std::string& start, std::size_t bytes) {
  return start + filler(bytes - start.size() - 2) + "\r\n";
}

// A response whose header block is `header_bytes` long; one kept open lets the next request
// come on the same connection.
std::string response(const std::string& status_and_headers, std::size_t header_bytes,
                     const std::string& body, bool keep_open = false) {
  const std::string start = "HTTP/1.1 " + status_and_headers +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                            (keep_open ? "" : "Connection: close\r\n");
  return header_block(start, header_bytes) + body;
}

std::string redirect(const std::string& location, std::size_t header_bytes, bool keep_open) {
  return response("302 Found\r\nLocation: " + location, header_bytes, "", keep_open);
}

// A proxy's answer to CONNECT, `bytes` long, after which the tunnel is open.
std::string connect_reply(std::size_t bytes) {
  return header_block("HTTP/1.1 200 Connection established\r\n", bytes);
}

// A chunked response holding "coupon", with header lines and trailers of the sizes given.
std::string chunked(std::size_t header_bytes, std::size_t trailer_bytes) {
  return header_block("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n",
                      header_bytes) +
         "6\r\ncoupon\r\n0\r\n" + filler(trailer_bytes) + "\r\n";
}

struct Outcome {
  std::optional<std::string> body;
  std::optional<FailureKind> kind;
  std::string line;  // the failure's sentence
};

Outcome outcome_of(const std::function<std::string()>& call) {
  try {
    return {call(), std::nullopt, ""};
  } catch (const FetchFailure& failure) {
    return {std::nullopt, failure.kind(), failure.sentence()};
  }
}

std::string refusal(const std::string& link, const char* detail) {
  return "Failed to fetch " + link + ": " + detail;
}

TEST_F(HeaderLimits, FloodsBeforeTheTunnelOrAfterTheBodyEndAtTheHopsLimit) {
  struct Case {
    const char* why;
    bool through_proxy;
    Reply reply;
  };
  const Case cases[] = {
      {"64 MiB of trailers after the body",
       false,
       {.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\ncoupon\r\n0\r\n",
        .flood = filler_line(100),
        .flood_bytes = kFloodBytes,
        .flood_end = "\r\n"}},
      {"a proxy's CONNECT reply of 64 MiB",
       true,
       {.bytes = "HTTP/1.1 200 Connection established\r\n",
        .flood = filler_line(100),
        .flood_bytes = kFloodBytes,
        .flood_end = "\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LoopbackServer server;
    server.start({c.reply});
    std::optional<ProxyEnvironment> proxy;
    if (c.through_proxy) proxy.emplace("http://127.0.0.1:" + std::to_string(server.port()));
    // Through the proxy, an https link, for which the client asks for a tunnel.
    const std::string link = c.through_proxy ? "https://site.invalid/" : server.url("/");
    const Outcome outcome = outcome_of([&] { return fetch(link); });
    EXPECT_EQ(outcome.body, std::nullopt);
    EXPECT_EQ(outcome.kind, FailureKind::kOther) << outcome.line;
    EXPECT_EQ(outcome.line, refusal(link, kHopLimitPassed));
    // The client stopped reading at the limit: it did not take the flood in.
    EXPECT_LT(server.flood_sent(), kFloodBytes);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with(c.through_proxy ? "CONNECT site.invalid:443 " : "GET / "))
        << requests[0];
  }
}

TEST_F(HeaderLimits, EveryPhaseOfAHopCountsForItAndEveryHopForTheFetch) {
  // libcurl reads a CONNECT reply a byte at a time, which is slow under Wine, so the cases keep
  // their CONNECT replies short, though long enough that without them the limit would hold.
  struct Case {
    const char* why;
    // Whether the link goes through a tunnel of the proxy, which the server also plays.
    bool tunnel;
    std::vector<Reply> replies;
    std::optional<std::string> body;
    const char* refused;  // when no body is given
  };
  const std::string coupon = "coupon";
  const Case cases[] = {
      {"header lines of exactly the hop's limit",
       false,
       {{response("200 OK", kHopLimit, coupon)}},
       coupon,
       nullptr},
      {"one byte more", false, {{response("200 OK", kHopLimit + 1, coupon)}}, {}, kHopLimitPassed},
      {"a tunnel's CONNECT reply counts for the hop whose request follows it",
       true,
       {{connect_reply(24 << 10), Then::kKeepOpen}, {response("200 OK", 240 << 10, coupon)}},
       {},
       kHopLimitPassed},
      {"trailers count with the header lines of their response",
       false,
       {{chunked(160 << 10, 100 << 10)}},
       {},
       kHopLimitPassed},
      {"a redirect's hop on a new connection starts from nothing",
       false,
       {{redirect("/next", 200 << 10, false)}, {response("200 OK", 80 << 10, coupon)}},
       coupon,
       nullptr},
      {"a redirect's hop on the same connection starts from nothing",
       false,
       {{redirect("/next", 200 << 10, true), Then::kKeepOpen},
        {response("200 OK", 80 << 10, coupon)}},
       coupon,
       nullptr},
      {"the hops of a fetch together up to exactly its limit",
       false,
       {{redirect("/next", kFetchLimit / 2, true), Then::kKeepOpen},
        {response("200 OK", kFetchLimit / 2, coupon)}},
       coupon,
       nullptr},
      {"one byte more",
       false,
       {{redirect("/next", kFetchLimit / 2, true), Then::kKeepOpen},
        {response("200 OK", kFetchLimit / 2 + 1, coupon)}},
       {},
       kFetchLimitPassed},
      {"a tunnel's CONNECT reply counts for the fetch",
       true,
       {{connect_reply(24 << 10), Then::kKeepOpen},
        {redirect("/next", 200 << 10, true), Then::kKeepOpen},
        {response("200 OK", 72 << 10, coupon)}},
       {},
       kFetchLimitPassed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LoopbackServer server;
    server.start(c.replies);
    std::optional<ProxyEnvironment> proxy;
    if (c.tunnel) proxy.emplace("http://127.0.0.1:" + std::to_string(server.port()));
    const std::string link = c.tunnel ? "http://site.invalid/" : server.url("/");
    const Outcome outcome =
        outcome_of([&] { return c.tunnel ? fetch_through_tunnel(link) : fetch(link); });
    EXPECT_EQ(outcome.body, c.body) << outcome.line;
    if (c.refused != nullptr) {
      EXPECT_EQ(outcome.kind, FailureKind::kOther);
      EXPECT_EQ(outcome.line, refusal(link, c.refused));
    }
    // Every reply was asked for, so the limit was met where the case puts it.
    EXPECT_EQ(server.requests().size(), c.replies.size());
  }
}

TEST_F(HeaderLimits, OneLineWithoutEndMeetsLibcurlsOwnCapOfALine) {
  const std::string endless(1 << 20, 'l');
  struct Case {
    const char* why;
    bool through_proxy;
    std::string reply;
    FailureKind kind;
  };
  const Case cases[] = {
      {"a header line", false, "HTTP/1.1 200 OK\r\nX-Long: " + endless, FailureKind::kOther},
      {"a trailer", false,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\ncoupon\r\n0\r\nX-Long: " +
           endless,
       FailureKind::kOther},
      // A proxy that breaks its tunnel so, like any proxy failure, is the connection's.
      {"a line of a proxy's CONNECT reply", true,
       "HTTP/1.1 200 Connection established\r\nX-Long: " + endless, FailureKind::kConnection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LoopbackServer server;
    server.start({{c.reply, Then::kHold}});
    std::optional<ProxyEnvironment> proxy;
    if (c.through_proxy) proxy.emplace("http://127.0.0.1:" + std::to_string(server.port()));
    const std::string link = c.through_proxy ? "https://site.invalid/" : server.url("/");
    const Outcome outcome = outcome_of([&] { return fetch(link); });
    EXPECT_EQ(outcome.kind, c.kind) << outcome.line;
  }
}

}  // namespace
}  // namespace zab::fetch
