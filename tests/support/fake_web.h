// A stand-in for the web, for tests of the scrapers and the run.
//
// Test binaries that use it (from `zab_fake_web`) get this fetch_page() in place of the real
// client: while a FakeWeb lives, every fetch is answered from its table and recorded, from any
// thread. A fetch reads its link by the real client's rule (client_link() in fetch.h), so a link
// that the client would refuse fails here too, and the table is looked up by the link as the client
// sends it.
//
//   zab::testing::FakeWeb web;
//   web.serve("https://www.example.com/", "<html>...</html>");
//   web.fail("https://www.example.com/down", zab::fetch::FailureKind::kConnection);
//   web.redirect("https://www.example.com/old", "https://www.example.com/new/");
//   ... code under test calls zab::fetch::fetch() ...
//   EXPECT_THAT(web.requests(), ElementsAre("https://www.example.com/"));
#ifndef ZAB_TESTS_SUPPORT_FAKE_WEB_H_
#define ZAB_TESTS_SUPPORT_FAKE_WEB_H_

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fetch/fetch.h"

namespace zab::testing {

class FakeWeb {
 public:
  // Installs this table for fetch_page(); one FakeWeb at a time.
  FakeWeb();
  ~FakeWeb();
  FakeWeb(const FakeWeb&) = delete;
  FakeWeb& operator=(const FakeWeb&) = delete;

  // Each of these throws std::invalid_argument unless `link` is a link as the client sends it
  // (client_link(link) == link), since no fetch could ever ask for another.
  //
  // A fetch of `link` returns `body`.
  void serve(const std::string& link, std::string body);
  // A fetch of `link` returns what `make_body` returns when the fetch is made, so a test can look
  // at the world from inside a fetch.
  void serve_computed(const std::string& link, std::function<std::string()> make_body);
  // A fetch of `link` throws the failure of `kind`.
  void fail(const std::string& link, fetch::FailureKind kind);
  // A fetch of `link` goes on to `target` (absolute), as after a redirect.
  void redirect(const std::string& link, const std::string& target);

  // Every link fetched so far, as the client sent it (without a fragment), in order; redirect hops
  // are not counted. A
  // link not in the table fails with kOther after it is recorded; one the client refuses fails
  // with kOther and is not recorded.
  [[nodiscard]] std::vector<std::string> requests() const;

  // Called by the fake fetch_page().
  fetch::Page answer(const std::string& link);

 private:
  struct Reply {
    std::string body;
    bool fails = false;
    fetch::FailureKind kind = fetch::FailureKind::kOther;
    std::string redirect_to;
    std::function<std::string()> make_body;
  };
  void add(const std::string& link, Reply reply);

  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requests_;
};

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_FAKE_WEB_H_
