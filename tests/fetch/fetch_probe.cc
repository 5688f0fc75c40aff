// One fetch by the real client, for tests driven from outside the process: prints the body's
// size and start, or the failure's kind and detail.
//
//   fetch_probe https://localhost:8443/   # "body 4 fine" or "failure connection <detail>"
#include <iostream>
#include <string>

#include "fetch/fetch.h"

namespace {

const char* kind_name(zab::fetch::FailureKind kind) {
  switch (kind) {
    case zab::fetch::FailureKind::kConnection:
      return "connection";
    case zab::fetch::FailureKind::kReadTimeout:
      return "read-timeout";
    case zab::fetch::FailureKind::kOther:
      break;
  }
  return "other";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fetch_probe LINK\n";
    return 2;
  }
  try {
    const std::string body = zab::fetch::fetch(argv[1]);
    std::cout << "body " << body.size() << " " << body.substr(0, 64) << "\n";
  } catch (const zab::fetch::FetchFailure& failure) {
    std::cout << "failure " << kind_name(failure.kind()) << " " << failure.detail() << "\n";
  }
  return 0;
}
