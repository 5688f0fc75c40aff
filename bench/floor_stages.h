// What the program does around its fetches besides fetching, for the floor to do as well, one
// piece at a time: the same calls into the system through the program's own os/ functions, so
// that each costs the floor what it costs the program. The plain floor is built without them
// (floor_no_stages.cc), so that it loads no library they need.
#ifndef ZAB_BENCH_FLOOR_STAGES_H_
#define ZAB_BENCH_FLOOR_STAGES_H_

#include <optional>
#include <string>
#include <vector>

namespace zab::bench {

struct FloorStages {
  // Before the first fetch: the program's start-up restriction of the DLL search, with the
  // system libraries it loads then.
  void (*at_start)() = nullptr;
  // Before each fetch: what the program's fetch reads first (the Internet settings' proxy).
  void (*before_fetch)() = nullptr;
  // After the last fetch: the program's closing pause.
  void (*at_end)() = nullptr;
};

// The stages named, each one of "system-dlls", "proxy-settings" and "pause"; std::nullopt when a
// name is unknown, or when this floor is built without them.
[[nodiscard]] std::optional<FloorStages> floor_stages(const std::vector<std::string>& names);

// The names floor_stages() takes, for the usage line ("" when none).
[[nodiscard]] std::string floor_stage_names();

}  // namespace zab::bench

#endif  // ZAB_BENCH_FLOOR_STAGES_H_
