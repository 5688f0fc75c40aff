/*
 * Fills the stage interface with nothing: only an empty stage list is accepted, with no hooks set.
 */
#include "bench/floor_stages.h"

namespace zab::bench {

std::optional<FloorStages> floor_stages(const std::vector<std::string>& names) {
  if (!names.empty()) return std::nullopt;
  return FloorStages{};
}

std::string floor_stage_names() { return ""; }

}  // namespace zab::bench
