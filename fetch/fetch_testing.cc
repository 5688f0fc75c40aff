#include "fetch/fetch_testing.h"

#include "fetch/perform.h"

namespace zab::fetch {

std::string fetch_with_timeout(const std::string& url, std::chrono::milliseconds timeout) {
  return internal::perform(url, timeout).body;
}

}  // namespace zab::fetch
