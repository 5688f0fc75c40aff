#include "collect/progress.h"

#include <iostream>

namespace zab::collect {
namespace {

class SilentProgress final : public Progress {
 public:
  void site_started(Site) override {}
  void pages_known(PageKind, std::size_t) override {}
  void page_done(PageKind) override {}
  void message(std::string_view line) override { std::cout << line << std::endl; }
};

}  // namespace

Progress& silent_progress() {
  // Stateless, so one for every caller and thread.
  static SilentProgress progress;
  return progress;
}

}  // namespace zab::collect
