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
