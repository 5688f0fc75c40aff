#include "os/allocator.h"

namespace zab::os {

// Windows' heap keeps freed blocks for reuse by itself; nothing has been measured there that
// would call for more.
void keep_freed_memory() {}

}  // namespace zab::os
