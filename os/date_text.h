// Internal to os/: a broken-down local time as the date text local_date() gives.
#ifndef ZAB_OS_DATE_TEXT_H_
#define ZAB_OS_DATE_TEXT_H_

#include <ctime>
#include <string>

namespace zab::os::internal {

// "YYYY-MM-DD" of `parts`. Throws RunFailure, saying why, when `error` (what reading the local
// time gave, an errno value) is not 0.
[[nodiscard]] std::string date_text(const std::tm& parts, int error);

}  // namespace zab::os::internal

#endif  // ZAB_OS_DATE_TEXT_H_
