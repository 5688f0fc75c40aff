#include "os/library_search.h"

namespace zab::os {

void load_libraries_from_system_only() {}

}  // namespace zab::os
