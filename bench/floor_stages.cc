#include "bench/floor_stages.h"

#include <cstdlib>
#include <iostream>

#include "os/console_pause.h"
#include "os/internet_settings.h"
#include "os/library_search.h"

namespace zab::bench {
namespace {

void restrict_library_search() {
  if (const std::optional<std::string> failure = os::load_libraries_from_system_only()) {
    std::cerr << *failure << '\n';
    std::exit(1);
  }
}

// Read and dropped: the run meets no proxy, and the program reads them for every fetch when no
// proxy variable is set.
void read_proxy_settings() { (void)os::internet_settings(); }

}  // namespace

std::optional<FloorStages> floor_stages(const std::vector<std::string>& names) {
  FloorStages stages;
  for (const std::string& name : names) {
    if (name == "system-dlls") {
      stages.at_start = restrict_library_search;
    } else if (name == "proxy-settings") {
      stages.before_fetch = read_proxy_settings;
    } else if (name == "pause") {
      stages.at_end = os::pause_console;
    } else {
      return std::nullopt;
    }
  }
  return stages;
}

std::string floor_stage_names() { return "system-dlls proxy-settings pause"; }

}  // namespace zab::bench
