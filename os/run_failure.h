// The failure that ends a run for a reason of the machine's rather than of a web site's.
#ifndef ZAB_OS_RUN_FAILURE_H_
#define ZAB_OS_RUN_FAILURE_H_

#include <stdexcept>

namespace zab::os {

// RunFailure: what() is a plain sentence saying what failed and why, with the path or name it
// concerns, e.g. "Cannot create /home/ann/Desktop/UdemyCoupons.txt: Permission denied".
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zab::os

#endif  // ZAB_OS_RUN_FAILURE_H_
