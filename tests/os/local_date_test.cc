#include "os/local_date.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "os/date_text.h"
#include "os/run_failure.h"

namespace zab::os {
namespace {

TEST(LocalDate, IsTheExtendedCalendarDate) {
  const std::string today = local_date();
  ASSERT_EQ(today.size(), 10u) << today;
  for (std::size_t i = 0; i < today.size(); ++i) {
    if (i == 4 || i == 7) {
      EXPECT_EQ(today[i], '-') << today;
    } else {
      EXPECT_TRUE(today[i] >= '0' && today[i] <= '9') << today;
    }
  }
}

TEST(DateText, PadsEachFieldAndReportsAClockThatGaveNoDate) {
  std::tm parts{};
  parts.tm_year = 2026 - 1900;
  parts.tm_mon = 0;
  parts.tm_mday = 5;
  EXPECT_EQ(internal::date_text(parts, 0), "2026-01-05");
  parts.tm_year = 99 - 1900;
  EXPECT_EQ(internal::date_text(parts, 0), "0099-01-05");
  try {
    (void)internal::date_text(parts, EOVERFLOW);
    FAIL() << "no failure for a clock that gave no date";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(
        std::string(failure.what()),
        std::string("Cannot read today's date from the system clock: ") + std::strerror(EOVERFLOW));
  }
}

}  // namespace
}  // namespace zab::os
