// The real client's failures, each provoked by a server on loopback, sorted into their kinds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fetch/fetch.h"
#include "fetch/fetch_testing.h"
#include "tests/support/loopback_server.h"
#include "tests/support/self_signed_tls_server.h"
#include "tests/support/temp_folder.h"

namespace zab::fetch {
namespace {

using testing::loopback::BoundPort;
using testing::loopback::http_response;
using testing::loopback::LoopbackServer;
using testing::loopback::ProxyEnvironment;
using testing::loopback::Reply;
using testing::loopback::SelfSignedTlsServer;
using Then = Reply::Then;

// Long enough for a reply on loopback to arrive on a busy machine; the tests that run into it
// wait for it once.
constexpr std::chrono::milliseconds kTimeout(1000);

using FetchFailures = testing::loopback::DirectFetchTest;

// What a handler copies out of the caught exception, so that a test can check it once the
// exception is gone.
struct Thrown {
  FailureKind kind;
  std::string url;
  std::string detail;
};

// The failure that `call` threw, caught by its class; fails the test if it returned instead.
std::optional<Thrown> failure_of(const std::function<std::string()>& call) {
  try {
    std::string body = call();
    // Recorded without leaving the function, which then returns nullopt, so callers must test the
    // result before reading its fields.
    ADD_FAILURE() << "returned a body: " << body;
  } catch (const ConnectionFailure& failure) {
    // The kind is set by the class that was caught, not asked of the exception, so a failure
    // thrown as the wrong class shows as a mismatch.
    return Thrown{FailureKind::kConnection, failure.link(), failure.detail()};
  } catch (const ReadTimeout& failure) {
    return Thrown{FailureKind::kReadTimeout, failure.link(), failure.detail()};
  } catch (const OtherFetchFailure& failure) {
    return Thrown{FailureKind::kOther, failure.link(), failure.detail()};
  }
  return std::nullopt;
}

// Keeps "nothing was thrown" as an empty optional, which equals no FailureKind: a fetch that
// returned then fails the caller's comparison instead of being dereferenced.
std::optional<FailureKind> kind_of(const std::optional<Thrown>& thrown) {
  if (thrown) return thrown->kind;
  return std::nullopt;
}

// Builds count + 1 replies: the redirects in order, then a 200 with `last` as its body. The reply
// at index i sends the client to /(i + 1), so redirects(2, "x") leads from /0 to /1 to /2, which
// holds "x". The locations carry no host, which keeps the chain on the server that began it.
std::vector<Reply> redirects(int count, const std::string& last) {
  std::vector<Reply> replies;
  for (int i = 0; i < count; ++i) {
    replies.push_back({http_response("302 Found", {"Location: /" + std::to_string(i + 1)}, "")});
  }
  replies.push_back({http_response("200 OK", {}, last)});
  return replies;
}

TEST_F(FetchFailures, RefusedConnectionIsConnectionFailure) {
  BoundPort closed;
  const std::string link = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
  std::optional<Thrown> thrown = failure_of([&] { return fetch(link); });
  EXPECT_EQ(kind_of(thrown), FailureKind::kConnection);
}

TEST_F(FetchFailures, FailureAfterARedirectNamesTheLinkAsAsked) {
  BoundPort closed;
  LoopbackServer server;
  // The first hop is answered in full and only the second meets the refused port, so a failure
  // that named the hop it happened on would give /gone and not /start.
  server.start({{http_response(
      "302 Found", {"Location: http://127.0.0.1:" + std::to_string(closed.port()) + "/gone"},
      "")}});
  const std::string link = server.url("/start");
  std::optional<Thrown> thrown = failure_of([&] { return fetch(link); });
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->kind, FailureKind::kConnection);
  EXPECT_EQ(thrown->url, link);
  EXPECT_FALSE(thrown->detail.empty());
}

TEST_F(FetchFailures, SelfSignedCertificateIsConnectionFailure) {
  SelfSignedTlsServer server;
  std::optional<Thrown> thrown = failure_of([&] { return fetch(server.url("/")); });
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->kind, FailureKind::kConnection) << thrown->detail;
  EXPECT_EQ(server.connections(), 1);  // it was the handshake that failed, not the connect
  EXPECT_EQ(server.handshakes(), 0);
}

TEST_F(FetchFailures, BrokenResponsesAreSortedByWhenTheyBreak) {
  // A connection that ends before any byte of a response is kConnection; once bytes have come the
  // failure is kOther, even if they are not HTTP. The length case delivers 9 of 100 bytes, the
  // chunked one a full 5-byte chunk without the closing zero chunk. In the redirect cases the
  // response is whole and the target's scheme is what is refused.
  struct Case {
    const char* why;
    std::vector<Reply> replies;
    FailureKind expected;
  } cases[] = {
      {"closed without an answer", {{"", Then::kClose}}, FailureKind::kConnection},
      {"reset without an answer", {{"", Then::kReset}}, FailureKind::kConnection},
      {"body shorter than its length",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", Then::kClose}},
       FailureKind::kOther},
      {"chunked body cut off",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", Then::kClose}},
       FailureKind::kOther},
      {"not HTTP at all", {{"SSH-2.0-OpenSSH_9.2\r\n", Then::kClose}}, FailureKind::kOther},
      {"body that is not the gzip it claims",
       {{http_response("200 OK", {"Content-Encoding: gzip"}, "plain text, not gzip")}},
       FailureKind::kOther},
      {"redirect to a file",
       {{http_response("302 Found", {"Location: file:///etc/passwd"}, "")}},
       FailureKind::kOther},
      {"redirect to ftp",
       {{http_response("302 Found", {"Location: ftp://127.0.0.1/"}, "")}},
       FailureKind::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A server for each case, so that no reply left over from one case can answer the next.
    LoopbackServer server;
    server.start(c.replies);
    std::optional<Thrown> thrown = failure_of([&] { return fetch(server.url("/")); });
    EXPECT_EQ(kind_of(thrown), c.expected) << (thrown ? thrown->detail : "");
  }
}

TEST_F(FetchFailures, TimeOutIsAReadTimeoutOnlyWhileTheResponseIsAwaited) {
  // What decides is whether the final response's header block was complete when time ran out. An
  // interim 100 does not complete it, nor does a block without its blank line; with 9 of 100 body
  // bytes received, the same silence is kConnection. The redirect has a body of its own, "moved",
  // so progress noted for the first response must not carry over to the second request.
  struct Case {
    const char* why;
    std::vector<Reply> replies;
    FailureKind expected;
  } cases[] = {
      {"no answer", {{"", Then::kHold}}, FailureKind::kReadTimeout},
      {"only an interim response",
       {{"HTTP/1.1 100 Continue\r\n\r\n", Then::kHold}},
       FailureKind::kReadTimeout},
      {"header block never ends",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", Then::kHold}},
       FailureKind::kReadTimeout},
      {"the redirected request gets no answer",
       {{http_response("302 Found", {"Location: /next"}, "moved")}, {"", Then::kHold}},
       FailureKind::kReadTimeout},
      {"body stalls",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nthe start", Then::kHold}},
       FailureKind::kConnection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LoopbackServer server;
    server.start(c.replies);
    std::optional<Thrown> thrown =
        failure_of([&] { return fetch_with_timeout(server.url("/"), kTimeout); });
    EXPECT_EQ(kind_of(thrown), c.expected) << (thrown ? thrown->detail : "");
  }
}

TEST_F(FetchFailures, ThirtyRedirectsAreFollowedButNotThirtyOne) {
  {
    LoopbackServer server;
    server.start(redirects(30, "arrived"));
    EXPECT_EQ(fetch(server.url("/0")), "arrived");
    EXPECT_EQ(server.requests().size(), 31u);
  }
  {
    LoopbackServer server;
    server.start(redirects(31, "arrived"));
    EXPECT_EQ(kind_of(failure_of([&] { return fetch(server.url("/0")); })), FailureKind::kOther);
    // The server has 32 replies, but the client stops at the 31st redirect: /0 to /30 were asked
    // for, /31 never.
    EXPECT_EQ(server.requests().size(), 31u);
  }
}

TEST_F(FetchFailures, ProxyDroppingTheTunnelOfARedirectIsConnectionFailure) {
  LoopbackServer proxy;
  // Needs the proxy's port, so it is declared after the proxy, and is therefore destroyed before
  // it.
  ProxyEnvironment environment("http://127.0.0.1:" + std::to_string(proxy.port()));
  // The first hop goes through the proxy as a plain request; the redirect to https makes the
  // client ask the proxy for a tunnel, which it aborts. The site's name is never resolved.
  proxy.start({{http_response("302 Found", {"Location: https://site.invalid/next"}, "moved")},
               {"", Then::kReset}});
  std::optional<Thrown> thrown = failure_of([&] { return fetch("http://site.invalid/"); });
  EXPECT_EQ(kind_of(thrown), FailureKind::kConnection) << (thrown ? thrown->detail : "");
  std::vector<std::string> requests = proxy.requests();
  // ASSERT, because the lines below index both requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].starts_with("GET http://site.invalid/ ")) << requests[0];
  EXPECT_TRUE(requests[1].starts_with("CONNECT site.invalid:443 ")) << requests[1];
}

TEST_F(FetchFailures, LinksThatAreNotAbsoluteHttpAreNeverOpened) {
  const std::string secret = "content that must not be read";
  const zab::testing::TempFolder folder;
  const std::string secret_path = (folder.path() / "secret.txt").string();
  // The temporary stream is closed at the end of this statement, so the content is in the file
  // before the first fetch.
  std::ofstream(secret_path) << secret;
  LoopbackServer server;
  // More replies than the nine links, so that a link wrongly opened as HTTP would find a page
  // waiting for it.
  server.start(std::vector<Reply>(12, {http_response("200 OK", {}, "served")}));
  const std::string port = std::to_string(server.port());
  const std::string links[] = {
      "file:///etc/passwd",
      "file://" + secret_path,
      "ftp://127.0.0.1:" + port + "/offer/x",
      "gopher://127.0.0.1:" + port + "/",
      "/offer/x",  // relative: not to be taken for http
      "offer/x",
      "127.0.0.1:" + port + "/offer/x",  // no scheme: not to be guessed
      "localhost:" + port + "/offer/x",
      "",
  };
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    std::optional<Thrown> thrown = failure_of([&] { return fetch(link); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->kind, FailureKind::kOther);
    EXPECT_EQ(thrown->url, link);
    EXPECT_EQ(thrown->detail.find(secret), std::string::npos);
  }
  // Counted over all the links: each was refused before any connect to this server, not after one.
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace zab::fetch
