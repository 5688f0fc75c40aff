#include <time.h>

#include <cerrno>

#include "os/date_text.h"
#include "os/local_date.h"

namespace zab::os {

std::string local_date() {
  const time_t now = time(nullptr);
  struct tm parts {};
  const bool read = now != static_cast<time_t>(-1) && localtime_r(&now, &parts) != nullptr;
  return internal::date_text(parts, read ? 0 : (errno != 0 ? errno : EINVAL));
}

}  // namespace zab::os
