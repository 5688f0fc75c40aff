#include "os/internet_settings.h"

namespace zab::os {

// POSIX systems keep no proxy setting of their own beyond the environment, which libcurl reads.
InternetSettings internet_settings() noexcept { return {}; }

}  // namespace zab::os
