// A progress sink for tests of code that tells one (collect/progress.h) and whose progress they do
// not look at: it takes every call, from any thread, and keeps nothing.
//
//   EXPECT_THAT(get_links(start, zab::testing::no_progress()), IsEmpty());
#ifndef ZAB_TESTS_SUPPORT_NO_PROGRESS_H_
#define ZAB_TESTS_SUPPORT_NO_PROGRESS_H_

#include <cstddef>
#include <string_view>

#include "collect/progress.h"

namespace zab::testing {

class NoProgress final : public collect::Progress {
 public:
  void site_started(collect::Site) override {}
  void pages_known(collect::PageKind, std::size_t) override {}
  void page_done(collect::PageKind) override {}
  void message(std::string_view) override {}
};

// Stateless, so one for every caller and thread.
[[nodiscard]] inline collect::Progress& no_progress() {
  static NoProgress progress;
  return progress;
}

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_NO_PROGRESS_H_
