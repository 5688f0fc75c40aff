#include <time.h>

#include <cstdio>

#include "os/local_date.h"

namespace zab::os {

std::string local_date() {
  const time_t now = time(nullptr);
  struct tm parts {};
  localtime_s(&parts, &now);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday);
  return text;
}

}  // namespace zab::os
