#include "fetch/fetch_failure.h"

#include <utility>

#include "text/utf8.h"

namespace zab::fetch {
namespace {

// Links of any length come from pages; past this, a message shows the link's start only.
constexpr std::size_t kShownLinkBytes = 300;

std::string shown_link(const std::string& url) {
  if (url.size() <= kShownLinkBytes) return url;
  std::size_t cut = kShownLinkBytes;
  while (cut > 0 && utf8::is_continuation(url[cut])) --cut;
  return url.substr(0, cut) + "[... " + std::to_string(url.size() - cut) +
         " more bytes of the link not shown]";
}

std::string describe(FailureKind kind, const std::string& link, const std::string& detail) {
  const std::string url = shown_link(link);
  switch (kind) {
    case FailureKind::kConnection:
      return "Could not connect to " + url + ": " + detail;
    case FailureKind::kReadTimeout:
      return "Timed out waiting for the response from " + url + ": " + detail;
    case FailureKind::kOther:
      break;
  }
  return "Failed to fetch " + url + ": " + detail;
}

}  // namespace

FetchFailure::FetchFailure(FailureKind kind, std::string url, std::string detail)
    : std::runtime_error(describe(kind, url, detail)),
      kind_(kind),
      url_(std::move(url)),
      detail_(std::move(detail)),
      sentence_(describe(kind_, url_, detail_)) {}

ConnectionFailure::ConnectionFailure(std::string url, std::string detail)
    : FetchFailure(FailureKind::kConnection, std::move(url), std::move(detail)) {}

ReadTimeout::ReadTimeout(std::string url, std::string detail)
    : FetchFailure(FailureKind::kReadTimeout, std::move(url), std::move(detail)) {}

OtherFetchFailure::OtherFetchFailure(std::string url, std::string detail)
    : FetchFailure(FailureKind::kOther, std::move(url), std::move(detail)) {}

void throw_fetch_failure(FailureKind kind, std::string url, std::string detail) {
  switch (kind) {
    case FailureKind::kConnection:
      throw ConnectionFailure(std::move(url), std::move(detail));
    case FailureKind::kReadTimeout:
      throw ReadTimeout(std::move(url), std::move(detail));
    case FailureKind::kOther:
      break;
  }
  throw OtherFetchFailure(std::move(url), std::move(detail));
}

}  // namespace zab::fetch
