// Where the coupon list file of the user who runs the program goes.
#ifndef ZAB_OS_USER_FILES_H_
#define ZAB_OS_USER_FILES_H_

#include <string>

namespace zab::os {

// The coupon list file's name, wherever it goes and wherever the program names it.
inline constexpr char kCouponFileName[] = "UdemyCoupons.txt";

// coupon_file_path()
//
// The path of "UdemyCoupons.txt" on the running user's desktop, in UTF-8. On Windows it is
// "C:\Users\" + login name + "\Desktop\UdemyCoupons.txt", formed by that rule alone. On POSIX
// systems it is the user's home directory from the user database + "/Desktop/UdemyCoupons.txt".
// On both, a missing Desktop folder is created (the user's folder or home directory itself never
// is).
// Throws RunFailure when the user, the home directory or the Desktop folder is not to be had.
[[nodiscard]] std::string coupon_file_path();

}  // namespace zab::os

#endif  // ZAB_OS_USER_FILES_H_
