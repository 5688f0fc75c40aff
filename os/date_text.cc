#include "os/date_text.h"

#include <cstdio>
#include <cstring>

#include "os/run_failure.h"

namespace zab::os::internal {

std::string date_text(const std::tm& parts, int error) {
  if (error != 0) {
    throw RunFailure(std::string("Cannot read today's date from the system clock: ") +
                     std::strerror(error));
  }
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday);
  return text;
}

}  // namespace zab::os::internal
