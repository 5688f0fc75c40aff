#include "tests/support/fake_web.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace zab::testing {
namespace {

std::atomic<FakeWeb*> installed{nullptr};

// As many hops as the real client follows.
constexpr int kMaxRedirects = 30;

// What reaches a server: no fragment.
std::string without_fragment(std::string link) {
  link.erase(std::min(link.find('#'), link.size()));
  return link;
}

}  // namespace

FakeWeb::FakeWeb() {
  FakeWeb* expected = nullptr;
  if (!installed.compare_exchange_strong(expected, this)) {
    throw std::logic_error("only one FakeWeb may be installed at a time");
  }
}

FakeWeb::~FakeWeb() { installed.store(nullptr); }

void FakeWeb::add(const std::string& link, Reply reply) {
  if (fetch::client_link(link) != link) {
    throw std::invalid_argument("no fetch asks for \"" + link + "\": serve " +
                                fetch::client_link(link).value_or("an absolute http link"));
  }
  std::lock_guard lock(mutex_);
  replies_[link] = std::move(reply);
}

void FakeWeb::serve(const std::string& link, std::string body) {
  add(link, Reply{std::move(body), false, fetch::FailureKind::kOther, "", nullptr});
}

void FakeWeb::fail(const std::string& link, fetch::FailureKind kind) {
  add(link, Reply{"", true, kind, "", nullptr});
}

void FakeWeb::redirect(const std::string& link, const std::string& target) {
  add(link, Reply{"", false, fetch::FailureKind::kOther, target, nullptr});
}

void FakeWeb::serve_computed(const std::string& link, std::function<std::string()> make_body) {
  add(link, Reply{"", false, fetch::FailureKind::kOther, "", std::move(make_body)});
}

std::vector<std::string> FakeWeb::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

fetch::Page FakeWeb::answer(const std::string& link) {
  const std::optional<std::string> sent = fetch::client_link(link);
  if (!sent) throw fetch::OtherFetchFailure(link, fetch::link_refusal(link));
  std::lock_guard lock(mutex_);
  std::string at = without_fragment(*sent);
  requests_.push_back(at);
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    auto reply = replies_.find(at);
    if (reply == replies_.end()) {
      throw fetch::OtherFetchFailure(link, "not served by the fake web");
    }
    if (reply->second.fails) {
      fetch::throw_fetch_failure(reply->second.kind, link, "scripted failure");
    }
    if (reply->second.make_body) return {reply->second.make_body(), at};
    if (reply->second.redirect_to.empty()) return {reply->second.body, at};
    at = without_fragment(reply->second.redirect_to);
  }
  throw fetch::OtherFetchFailure(link, "Number of redirects hit maximum amount");
}

}  // namespace zab::testing

namespace zab::fetch {

Page fetch_page(const std::string& link) {
  testing::FakeWeb* web = testing::installed.load();
  if (web == nullptr) throw OtherFetchFailure(link, "no fake web is installed");
  return web->answer(link);
}

}  // namespace zab::fetch
