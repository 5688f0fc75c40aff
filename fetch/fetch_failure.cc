#include "fetch/fetch_failure.h"

#include <utility>

#include "text/utf8.h"

namespace zab::fetch {
namespace {

// Links of any length come from pages; past this, a message shows the link's start only.
constexpr std::size_t kShownLinkBytes = 300;

std::string shown_link(const std::string& link) {
  if (link.size() <= kShownLinkBytes) return link;
  std::size_t cut = kShownLinkBytes;
  while (cut > 0 && utf8::is_continuation(link[cut])) --cut;
  return link.substr(0, cut) + "[... " + std::to_string(link.size() - cut) +
         " more bytes of the link not shown]";
}

std::string describe(FailureKind kind, const std::string& link, const std::string& detail) {
  const std::string shown = shown_link(link);
  switch (kind) {
    case FailureKind::kConnection:
      return "Could not connect to " + shown + ": " + detail;
    case FailureKind::kReadTimeout:
      return "Timed out waiting for the response from " + shown + ": " + detail;
    case FailureKind::kOther:
      break;
  }
  return "Failed to fetch " + shown + ": " + detail;
}

}  // namespace

FetchFailure::FetchFailure(FailureKind kind, std::string link, std::string detail)
    : std::runtime_error(describe(kind, link, detail)),
      kind_(kind),
      link_(std::move(link)),
      detail_(std::move(detail)),
      sentence_(describe(kind_, link_, detail_)) {}

ConnectionFailure::ConnectionFailure(std::string link, std::string detail)
    : FetchFailure(FailureKind::kConnection, std::move(link), std::move(detail)) {}

ReadTimeout::ReadTimeout(std::string link, std::string detail)
    : FetchFailure(FailureKind::kReadTimeout, std::move(link), std::move(detail)) {}

OtherFetchFailure::OtherFetchFailure(std::string link, std::string detail)
    : FetchFailure(FailureKind::kOther, std::move(link), std::move(detail)) {}

void throw_fetch_failure(FailureKind kind, std::string link, std::string detail) {
  switch (kind) {
    case FailureKind::kConnection:
      throw ConnectionFailure(std::move(link), std::move(detail));
    case FailureKind::kReadTimeout:
      throw ReadTimeout(std::move(link), std::move(detail));
    case FailureKind::kOther:
      break;
  }
  throw OtherFetchFailure(std::move(link), std::move(detail));
}

}  // namespace zab::fetch
