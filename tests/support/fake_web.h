// A stand-in for the web, for tests of the scrapers and the run.
//
// Test binaries that link `zab_fake_fetch` get this fetch() in place of the real client: while a
// FakeWeb lives, every fetch() is answered from its table and recorded, from any thread.
//
//   zab::testing::FakeWeb web;
//   web.serve("https://www.example.com/", "<html>...</html>");
//   web.fail("https://www.example.com/down", zab::fetch::FailureKind::kConnection);
//   ... code under test calls zab::fetch::fetch() ...
//   EXPECT_THAT(web.requests(), ElementsAre("https://www.example.com/"));
#ifndef ZAB_TESTS_SUPPORT_FAKE_WEB_H_
#define ZAB_TESTS_SUPPORT_FAKE_WEB_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fetch/fetch_failure.h"

namespace zab::testing {

class FakeWeb {
 public:
  // Installs this table for fetch(); one FakeWeb at a time.
  FakeWeb();
  ~FakeWeb();
  FakeWeb(const FakeWeb&) = delete;
  FakeWeb& operator=(const FakeWeb&) = delete;

  // fetch(url) returns `body`.
  void serve(const std::string& url, std::string body);
  // fetch(url) throws the failure of `kind`.
  void fail(const std::string& url, fetch::FailureKind kind);

  // Every link fetched so far, in order. A link not in the table fails with kOther.
  [[nodiscard]] std::vector<std::string> requests() const;

  // Called by the fake fetch().
  std::string answer(const std::string& url);

 private:
  struct Reply {
    std::string body;
    bool fails = false;
    fetch::FailureKind kind = fetch::FailureKind::kOther;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> requests_;
};

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_FAKE_WEB_H_
