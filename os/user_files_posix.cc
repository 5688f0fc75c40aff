/*
 * Builds the coupon file's path from the effective user's entry in the user database, creating the
 * Desktop folder before the path is returned. A failed lookup, an empty home directory and a
 * failed folder creation each end in RunFailure. No file is opened here.
 */
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/run_failure.h"
#include "os/user_files.h"

namespace zab::os {
namespace {

struct UserEntry {
  std::string name;
  std::string home;
};

// The user database entry of the effective user; getlogin() and $USER can name someone else.
UserEntry effective_user() {
  const uid_t uid = geteuid();
  std::vector<char> buffer(16384);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry's strings did not fit. The buffer doubles from 16384 bytes up to
    // 16777216 (1 << 24); at that size ERANGE counts as a failure.
    if (error == ERANGE && buffer.size() < (1u << 24)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (found == nullptr) {
      const std::string why = error != 0 ? std::strerror(error) : "no such entry";
      throw RunFailure("Cannot find the login name of user ID " + std::to_string(uid) +
                       " in the user database: " + why);
    }
    // The entry's pointers lead into `buffer`, which dies on return, so the texts are copied into
    // strings.
    return UserEntry{entry.pw_name != nullptr ? entry.pw_name : "",
                     entry.pw_dir != nullptr ? entry.pw_dir : ""};
  }
}

void ensure_folder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) return;
  throw RunFailure("Cannot create the folder " + folder + ": " + std::strerror(errno));
}

}  // namespace

std::string coupon_file_path() {
  const UserEntry user = effective_user();
  if (user.home.empty()) {
    throw RunFailure("The user database gives no home directory for " + user.name);
  }
  std::string desktop = user.home;
  // back() needs the non-empty home checked above. A home of "/" gives "/Desktop", not
  // "//Desktop".
  if (desktop.back() != '/') desktop += '/';
  desktop += "Desktop";
  ensure_folder(desktop);
  return desktop + "/" + kCouponFileName;
}

}  // namespace zab::os
