#include <time.h>

#include <cerrno>

#include "os/date_text.h"
#include "os/local_date.h"

namespace zab::os {

std::string local_date() {
  const time_t now = time(nullptr);
  struct tm parts {};
  return internal::date_text(parts,
                             now == static_cast<time_t>(-1) ? EINVAL : localtime_s(&parts, &now));
}

}  // namespace zab::os
