// Today's date on this machine.
#ifndef ZAB_OS_LOCAL_DATE_H_
#define ZAB_OS_LOCAL_DATE_H_

#include <string>

namespace zab::os {

// local_date()
//
// The local calendar date now, as an ISO 8601 extended calendar date. Throws RunFailure when the
// system gives no time or no local date for it. Any thread.
//
//   std::string today = zab::os::local_date();  // "2026-12-16"
[[nodiscard]] std::string local_date();

}  // namespace zab::os

#endif  // ZAB_OS_LOCAL_DATE_H_
