#include "collect/progress.h"

namespace zab::collect {
namespace {

class NoProgress final : public Progress {
 public:
  void site_started(Site) override {}
  void pages_known(PageKind, std::size_t) override {}
  void page_done(PageKind) override {}
  void message(std::string_view) override {}
};

}  // namespace

Progress& no_progress() {
  // Stateless, so one for every caller and thread.
  static NoProgress progress;
  return progress;
}

}  // namespace zab::collect
