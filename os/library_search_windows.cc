#include <windows.h>

#include "os/library_search.h"

namespace zab::os {

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Windows 7 has SetDefaultDllDirectories only with update KB2533623, so it is looked up rather
// than imported: a static import of it would keep the program from starting there at all.
SetDefaultDllDirectoriesFunction set_default_dll_directories() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
}

// Initialisers of the runtime load libraries before main(): the stack protector's sets up its
// canary through CryptAcquireContext, which loads the system's cryptographic provider, whose own
// imports would be searched for in the program's folder first. The earliest priority an
// initialiser may have restricts the search before any of them runs.
#if defined(__GNUC__)
[[gnu::constructor(101)]] void restrict_before_initialisers() { load_libraries_from_system_only(); }
#endif

}  // namespace

void load_libraries_from_system_only() {
  if (SetDefaultDllDirectoriesFunction restrict_search = set_default_dll_directories()) {
    restrict_search(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return;
  }
  // Without it, the current folder at least leaves the search; the program's own folder stays.
  SetDllDirectoryW(L"");
}

}  // namespace zab::os
