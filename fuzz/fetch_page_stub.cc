// The offer-site searches share their library with the scrapers that fetch, so a fetch_page()
// must be linked; the fuzz target never fetches, and one that did would be a fault of the target.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fetch/fetch.h"

namespace zab::fetch {

Page fetch_page(const std::string& link) {
  std::fprintf(stderr, "fuzz target tried to fetch %s\n", link.c_str());
  std::abort();
}

}  // namespace zab::fetch
