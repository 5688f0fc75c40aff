#include "os/library_search.h"

namespace zab::os {

std::optional<std::string> load_libraries_from_system_only() { return std::nullopt; }

}  // namespace zab::os
