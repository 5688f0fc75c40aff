// The real client against scripted servers on loopback: what it sends, and what it returns.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fetch/fetch.h"
#include "tests/support/loopback_server.h"

namespace zab::fetch {
namespace {

using ::testing::HasSubstr;
using testing::loopback::http_response;
using testing::loopback::LoopbackServer;
using testing::loopback::Reply;

using FetchClient = testing::loopback::DirectFetchTest;

// The value of header `name` in a recorded request head, if it is there.
std::optional<std::string> header(const std::string& head, const std::string& name) {
  // The leading line break ties the name to the start of a line, so asking for "Accept" cannot
  // match the end of a longer name. The match is case-sensitive and expects one space after the
  // colon.
  std::string prefix = "\r\n" + name + ": ";
  std::size_t start = head.find(prefix);
  if (start == std::string::npos) return std::nullopt;
  start += prefix.size();
  // If no line break follows, find() gives npos and the huge count is cut to the rest of the text.
  return head.substr(start, head.find("\r\n", start) - start);
}

// `text` compressed by zlib: gzip framing for window_bits 31, zlib framing ("deflate") for 15.
std::string compress(const std::string& text, int window_bits) {
  // The braces zero the allocator fields, which deflateInit2 reads; null there selects zlib's own
  // allocator.
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  // deflateBound() needs the initialised stream. Its upper bound gives the output enough room for
  // a single deflate() call with Z_FINISH to reach Z_STREAM_END.
  std::string out(deflateBound(&stream, text.size()), '\0');
  // zlib declares the input pointer non-const by default but does not write through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Cuts the unused part of the bound; total_out is read before the stream is ended.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST_F(FetchClient, RequestCarriesOnlyTheClientDefaults) {
  LoopbackServer server;
  server.start({{http_response("200 OK", {}, "fine")}});
  EXPECT_EQ(fetch(server.url("/list?page=1#top")), "fine");

  std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& head = requests[0];
  EXPECT_TRUE(head.starts_with("GET /list?page=1 HTTP/1.1\r\n")) << head;
  std::set<std::string> names;
  // `line` stands on the line break before a header. The loop ends at a break with nothing after
  // it, so the recorded head must end in exactly one: a blank line would be taken as a name, and
  // with no break at all npos + 2 would wrap round to 1.
  for (std::size_t line = head.find("\r\n"); line + 2 < head.size();
       line = head.find("\r\n", line + 2)) {
    // For "\r\nHost: x" with `line` at 0, the colon is at 6 and the length is 6 - 0 - 2 = 4,
    // "Host".
    names.insert(head.substr(line + 2, head.find(':', line) - line - 2));
  }
  EXPECT_EQ(names, (std::set<std::string>{"Host", "User-Agent", "Accept", "Accept-Encoding"}))
      << head;
  // The version is asked of the libcurl in use at run time, so an upgrade does not break the test.
  EXPECT_EQ(header(head, "User-Agent"),
            std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version);
  EXPECT_EQ(header(head, "Accept"), "*/*");
  // The list depends on how libcurl was built, so just gzip is required. A missing header becomes
  // an empty text and fails the match.
  EXPECT_THAT(header(head, "Accept-Encoding").value_or(""), HasSubstr("gzip"));
}

// Spaces, quotes and non-ASCII bytes are percent-encoded, while an existing % is left alone, even
// in %zz, so nothing is encoded twice. Tabs and line breaks inside a link vanish, dot segments are
// resolved and the fragment is not sent.
TEST_F(FetchClient, SendsEachLinkAsTheClientEncodesIt) {
  struct Case {
    std::string written;  // after "http://127.0.0.1:<port>"
    std::string target;   // of the request line that arrives
  };
  // The row with a NUL byte passes its length, since a plain literal would end at the NUL.
  const Case cases[] = {
      {"/offer/x\" title=\"X", "/offer/x%22%20title=%22X"},
      {"/offer/a\"><a href=\"/offer/b", "/offer/a%22%3E%3Ca%20href=%22/offer/b"},
      {"/c d\n ", "/c%20d"},
      {"/a\rb\tc\nd", "/abcd"},
      {"/caf\xc3\xa9?q=\xe2\x82\xac", "/caf%C3%A9?q=%E2%82%AC"},
      {"/{a|b}^`\\<>", "/%7Ba%7Cb%7D%5E%60%5C%3C%3E"},
      {std::string("/\x01\0\x7f", 4), "/%01%00%7F"},
      {"/%41%zz%?a=[1]&b='c'", "/%41%zz%?a=[1]&b='c'"},
      {"/a/./b/../c", "/a/c"},
      {"/x?y#frag ment", "/x?y"},
  };
  std::vector<Reply> replies;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    replies.push_back({http_response("200 OK", {}, "fine")});
  }
  LoopbackServer server;
  server.start(replies);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // The space put in front must be trimmed for each row to arrive as its target.
    EXPECT_EQ(fetch(" " + server.url(c.written)), "fine");
  }
  const std::vector<std::string> requests = server.requests();
  // The loop below pairs request i with case i, so a wrong count has to stop the test before
  // `cases` is indexed.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const std::string& head = requests[i];
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET " + cases[i].target + " HTTP/1.1");
  }
}

// The second hop resolves ../d e?y against /b/c?x=1: up from /b/ to the root, then /d%20e?y.
// Neither #top nor #part survives into the final link.
TEST_F(FetchClient, ReportsTheLinkTheBodyFinallyCameFrom) {
  LoopbackServer server;
  server.start({
      {http_response("301 Moved", {"Location: /b/c?x=1#part"}, "")},
      {http_response("302 Found", {"Location: ../d e?y"}, "")},
      {http_response("200 OK", {}, "last")},
  });
  const Page page = fetch_page(server.url("/a#top"));
  EXPECT_EQ(page.body, "last");
  EXPECT_EQ(page.final_link, server.url("/d%20e?y"));
}

TEST_F(FetchClient, UppercaseSchemeIsAnHttpLink) {
  LoopbackServer server;
  server.start({{http_response("200 OK", {}, "fine")}});
  EXPECT_EQ(fetch("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/"), "fine");
}

// An HTTP error status is not a fetch failure: the body comes back and nothing is thrown.
TEST_F(FetchClient, ErrorPagesAreReturnedLikeAnyOther) {
  const char* statuses[] = {"404 Not Found", "500 Internal Server Error", "503 Unavailable"};
  for (const char* status : statuses) {
    SCOPED_TRACE(status);
    LoopbackServer server;
    server.start({{http_response(status, {"Content-Type: text/html"}, "the error page")}});
    EXPECT_EQ(fetch(server.url("/")), "the error page");
  }
}

TEST_F(FetchClient, CompressedBodiesAreDecompressed) {
  const std::string page(20000, 'x');
  struct Case {
    const char* encoding;
    // 15 is the largest window; adding 16 asks zlib for the gzip wrapper, hence 31.
    int window_bits;
  } cases[] = {{"gzip", 31}, {"deflate", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    LoopbackServer server;
    server.start({{http_response("200 OK", {std::string("Content-Encoding: ") + c.encoding},
                                 compress(page, c.window_bits))}});
    EXPECT_EQ(fetch(server.url("/")), page);
  }
}

// The expected texts are UTF-8 whatever arrived: byte 80 is the euro sign in windows-1252, and E9
// is é in Latin-1. In the last row a lone E9 would be malformed under the redirect's utf-8, so é
// shows that the final response's type was used.
TEST_F(FetchClient, BodyIsDecodedByTheCharsetOfTheLastResponse) {
  struct Case {
    const char* why;
    std::vector<Reply> replies;
    std::string expected;
  } cases[] = {
      {"declared windows-1252",
       {{http_response("200 OK", {"Content-Type: text/html; charset=windows-1252"}, "\x80 5")}},
       "€ 5"},
      {"text type without charset is Latin-1",
       {{http_response("200 OK", {"Content-Type: text/html"}, "caf\xe9")}},
       "café"},
      {"no type: detected",
       {{http_response("200 OK", {}, "caf\xc3\xa9 na\xc3\xafve")}},
       "café naïve"},
      {"the redirect's charset is not the page's",
       {{http_response("302 Found", {"Location: /page", "Content-Type: text/html; charset=utf-8"},
                       "")},
        {http_response("200 OK", {"Content-Type: text/html"}, "caf\xe9")}},
       "café"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LoopbackServer server;
    server.start(c.replies);
    EXPECT_EQ(fetch(server.url("/")), c.expected);
  }
}

// The cookie's path covers /first as well, so cookies kept from one fetch to the next would show
// up in the third request.
TEST_F(FetchClient, CookieFromARedirectGoesWithTheNextHopOnly) {
  LoopbackServer server;
  server.start({
      {http_response("302 Found", {"Set-Cookie: visit=1; Path=/", "Location: /second"}, "")},
      {http_response("200 OK", {}, "second")},
      {http_response("200 OK", {}, "next fetch")},
  });
  EXPECT_EQ(fetch(server.url("/first")), "second");
  EXPECT_EQ(fetch(server.url("/first")), "next fetch");

  std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(header(requests[0], "Cookie"), std::nullopt);
  EXPECT_EQ(header(requests[1], "Cookie"), "visit=1");
  EXPECT_EQ(header(requests[2], "Cookie"), std::nullopt);
}

// Cookies are not separated by port, and these servers differ in nothing else, so a cookie store
// shared between the threads could send one server another's id.
TEST_F(FetchClient, FetchesOnSeveralThreadsAtOnceStayApart) {
  constexpr int kThreads = 3;
  std::vector<std::unique_ptr<LoopbackServer>> servers;
  // Sized beforehand, so each thread writes its own element and the vector does not reallocate
  // under them.
  std::vector<std::string> results(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    servers.push_back(std::make_unique<LoopbackServer>());
    servers.back()->start({
        {http_response("302 Found", {"Set-Cookie: id=" + std::to_string(i), "Location: /b"}, "")},
        {http_response("200 OK", {}, "page " + std::to_string(i))},
    });
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // `i` is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the joins below.
    threads.emplace_back([&, i] {
      // An exception leaving a thread's function would end the whole process. Stored as the
      // result, the failure's text shows up in the comparison instead.
      try {
        results[i] = fetch(servers[i]->url("/a"));
      } catch (const FetchFailure& failure) {
        results[i] = failure.what();
      }
    });
  }
  // The results may be read only after these joins.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i], "page " + std::to_string(i));
    std::vector<std::string> requests = servers[i]->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(header(requests[1], "Cookie"), "id=" + std::to_string(i));
  }
}

}  // namespace
}  // namespace zab::fetch
