#include <windows.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>

#include "delay_loaded_dlls.h"
#include "os/library_search.h"

namespace zab::os {

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

constexpr const char* kRefusalPrefix = "Cannot keep the program's folder out of the DLL search: ";

// Looked up rather than imported: on a Windows without it, a static import would have Windows
// refuse to start the program with a message about an entry point, which says nothing of why.
SetDefaultDllDirectoriesFunction look_up_set_default_dll_directories() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
}

// Why the search could not be restricted; nothing when it is.
std::optional<std::string> restrict_search_to_system_folder() {
  const SetDefaultDllDirectoriesFunction set_default_dll_directories =
      look_up_set_default_dll_directories();
  if (set_default_dll_directories == nullptr) {
    return std::string(kRefusalPrefix) +
           "Windows has no SetDefaultDllDirectories (Windows 8 and later have it)";
  }
  if (!set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    // Read before the message is built: an allocation may set it, and this may run so early
    // that one makes the program's heap.
    const DWORD error = GetLastError();
    return std::string(kRefusalPrefix) + "SetDefaultDllDirectories failed with error " +
           std::to_string(error);
  }
  return std::nullopt;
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

// The flag has the DLL's own imports looked for in the system folder too, not beside it.
HMODULE load_from_system_folder(const std::wstring& folder, const wchar_t* name) {
  std::wstring path = folder + L'\\' + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A DLL that cannot be loaded here is left to its first use, where the delay-load helper loads it
// by name under the restricted search: the program runs on either way.
void preload_delay_loaded_dlls() {
  std::wstring folder = system_folder();
  if (folder.empty()) return;
  for (std::size_t i = 0; i < preloaded_dlls.size(); ++i) {
    if (preloaded_dlls[i] != nullptr) continue;
    preloaded_dlls[i] = load_from_system_folder(folder, settings::kDelayLoadedDlls[i]);
  }
}

}  // namespace

std::optional<std::string> load_libraries_from_system_only() {
  std::optional<std::string> failure = restrict_search_to_system_folder();
  if (!failure) preload_delay_loaded_dlls();
  return failure;
}

}  // namespace zab::os
