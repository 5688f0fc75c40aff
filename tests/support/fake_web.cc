#include "tests/support/fake_web.h"

#include <atomic>
#include <stdexcept>

#include "fetch/fetch.h"

namespace zab::testing {
namespace {

std::atomic<FakeWeb*> installed{nullptr};

}  // namespace

FakeWeb::FakeWeb() {
  FakeWeb* expected = nullptr;
  if (!installed.compare_exchange_strong(expected, this)) {
    throw std::logic_error("only one FakeWeb may be installed at a time");
  }
}

FakeWeb::~FakeWeb() { installed.store(nullptr); }

void FakeWeb::serve(const std::string& url, std::string body) {
  std::lock_guard lock(mutex_);
  replies_[url] = Reply{std::move(body)};
}

void FakeWeb::fail(const std::string& url, fetch::FailureKind kind) {
  std::lock_guard lock(mutex_);
  replies_[url] = Reply{"", true, kind};
}

std::vector<std::string> FakeWeb::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string FakeWeb::answer(const std::string& url) {
  std::lock_guard lock(mutex_);
  requests_.push_back(url);
  auto reply = replies_.find(url);
  if (reply == replies_.end()) {
    throw fetch::OtherFetchFailure(url, "not served by the fake web");
  }
  if (reply->second.fails) {
    fetch::throw_fetch_failure(reply->second.kind, url, "scripted failure");
  }
  return reply->second.body;
}

}  // namespace zab::testing

namespace zab::fetch {

std::string fetch(const std::string& url) {
  testing::FakeWeb* web = testing::installed.load();
  if (web == nullptr) throw OtherFetchFailure(url, "no fake web is installed");
  return web->answer(url);
}

}  // namespace zab::fetch
