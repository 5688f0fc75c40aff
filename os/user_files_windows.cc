#include <windows.h>
// After windows.h, whose types it uses.
#include <lmcons.h>

#include <string>

#include "os/run_failure.h"
#include "os/user_files.h"
#include "os/windows_text.h"

namespace zab::os {
namespace {

// A Desktop folder may be missing where a backup service (OneDrive's) has moved it away.
// CreateDirectoryW makes the last folder of the path only, so a missing user's folder is never
// made: that is an account this rule does not fit.
void ensure_desktop(const std::string& user_folder, const std::string& desktop) {
  if (CreateDirectoryW(wide_from_utf8(desktop).c_str(), nullptr)) return;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return;
  if (error == ERROR_PATH_NOT_FOUND) {
    throw RunFailure("Cannot create the folder " + desktop + ": the user's folder " + user_folder +
                     " does not exist");
  }
  throw RunFailure("Cannot create the folder " + desktop + " (error " + std::to_string(error) +
                   ")");
}

std::string login_name() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  if (!GetUserNameW(name, &size) || size <= 1) {
    const DWORD error = GetLastError();
    throw RunFailure("Cannot find the login name of the user running this program (error " +
                     std::to_string(error) + ")");
  }
  return utf8_from_wide(std::wstring(name, size - 1));
}

}  // namespace

std::string coupon_file_path() {
  const std::string user_folder = "C:\\Users\\" + login_name();
  const std::string desktop = user_folder + "\\Desktop";
  ensure_desktop(user_folder, desktop);
  return desktop + "\\" + kCouponFileName;
}

}  // namespace zab::os
