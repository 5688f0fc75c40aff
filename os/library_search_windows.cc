#include <windows.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <string>

#include "delay_loaded_dlls.h"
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

bool restrict_search_to_system_folder() {
  SetDefaultDllDirectoriesFunction restrict_search = set_default_dll_directories();
  if (restrict_search != nullptr && restrict_search(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  // Without it, the current folder at least leaves the search; the program's own folder stays.
  SetDllDirectoryW(L"");
  return false;
}

// Never freed: a DLL that is loaded is what every later load by its name gets, whoever asks for
// it, a system DLL for its own needs included, so none of those loads searches any folder.
std::array<HMODULE, std::size(settings::kDelayLoadedDlls)> preloaded_dlls{};

std::wstring system_folder() {
  std::array<wchar_t, MAX_PATH> folder{};
  UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) return {};
  return std::wstring(folder.data(), length);
}

// The DLL's own imports are looked for in the system folder too; where the loader lacks that
// flag (Windows 7 without the update), beside the DLL first.
HMODULE load_from(const std::wstring& folder, const wchar_t* name, bool search_restricted) {
  std::wstring path = folder + L'\\' + name;
  DWORD flags = search_restricted ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_WITH_ALTERED_SEARCH_PATH;
  return LoadLibraryExW(path.c_str(), nullptr, flags);
}

// A DLL that cannot be loaded here is left to its first use, which loads it by name under the
// restricted search, as the delay-load did before: the program runs on either way.
void preload_delay_loaded_dlls(bool search_restricted) {
  std::wstring folder = system_folder();
  if (folder.empty()) return;
  for (std::size_t i = 0; i < preloaded_dlls.size(); ++i) {
    if (preloaded_dlls[i] != nullptr) continue;
    preloaded_dlls[i] = load_from(folder, settings::kDelayLoadedDlls[i], search_restricted);
  }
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
  preload_delay_loaded_dlls(restrict_search_to_system_folder());
}

}  // namespace zab::os
