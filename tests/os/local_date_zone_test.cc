// local_date() against the C library's own local time, under zones on both sides of UTC. POSIX
// only: it sets TZ, which the Windows clock does not read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "os/local_date.h"

namespace zab::os {
namespace {

// Sets TZ while it lives, and puts back what was there.
class ZoneSetting {
 public:
  explicit ZoneSetting(const char* zone) {
    if (const char* before = getenv("TZ")) before_ = before;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneSetting() {
    if (before_) {
      setenv("TZ", before_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneSetting(const ZoneSetting&) = delete;
  ZoneSetting& operator=(const ZoneSetting&) = delete;

 private:
  std::optional<std::string> before_;
};

std::string date_of(const struct tm& parts) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday);
  return text.data();
}

std::string local_date_by_the_c_library(time_t at) {
  struct tm parts {};
  EXPECT_NE(localtime_r(&at, &parts), nullptr);
  return date_of(parts);
}

std::string utc_date(time_t at) {
  struct tm parts {};
  EXPECT_NE(gmtime_r(&at, &parts), nullptr);
  return date_of(parts);
}

// The two zones need no time-zone data, and between them they span 26 hours, so at any moment one
// of them is on another date than UTC.
TEST(LocalDate, IsTheDateOfTheLocalZoneOnEitherSideOfUtc) {
  bool some_zone_is_off_utc = false;
  for (const char* zone : {"<+14>-14", "<-12>+12"}) {
    SCOPED_TRACE(zone);
    const ZoneSetting setting(zone);
    // Asked again if the date turns over while it is asked.
    for (int tries = 0; tries < 3; ++tries) {
      const time_t before = time(nullptr);
      const std::string got = local_date();
      const time_t after = time(nullptr);
      const std::string expected = local_date_by_the_c_library(before);
      if (expected != local_date_by_the_c_library(after)) continue;
      EXPECT_EQ(got, expected);
      if (expected != utc_date(before)) some_zone_is_off_utc = true;
      break;
    }
  }
  EXPECT_TRUE(some_zone_is_off_utc);
}

}  // namespace
}  // namespace zab::os
