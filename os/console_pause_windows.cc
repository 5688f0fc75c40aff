#include <cstdlib>
#include <iostream>

#include "os/console_pause.h"

namespace zab::os {

void pause_console() {
  std::cout << std::flush;
  // The interpreter's own prompt and key wait; its result does not matter.
  (void)std::system("pause");
}

}  // namespace zab::os
