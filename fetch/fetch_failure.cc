#include "fetch/fetch_failure.h"

#include <utility>

namespace zab::fetch {
namespace {

std::string describe(FailureKind kind, const std::string& url, const std::string& detail) {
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
      detail_(std::move(detail)) {}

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
