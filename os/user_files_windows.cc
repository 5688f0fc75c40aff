#include <windows.h>
// After windows.h, whose types it uses.
#include <lmcons.h>

#include <string>

#include "os/run_failure.h"
#include "os/user_files.h"
#include "os/windows_text.h"

namespace zab::os {

std::string login_name() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  if (!GetUserNameW(name, &size) || size <= 1) {
    throw RunFailure("Cannot find the login name of the user running this program (error " +
                     std::to_string(GetLastError()) + ")");
  }
  return utf8_from_wide(std::wstring(name, size - 1));
}

std::string coupon_file_path() {
  return "C:\\Users\\" + login_name() + "\\Desktop\\" + kCouponFileName;
}

}  // namespace zab::os
