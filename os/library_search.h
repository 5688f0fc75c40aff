// Where the program's libraries may be loaded from.
#ifndef ZAB_OS_LIBRARY_SEARCH_H_
#define ZAB_OS_LIBRARY_SEARCH_H_

#include <optional>
#include <string>

namespace zab::os {

// load_libraries_from_system_only()
//
// On Windows, keeps every later library load of the process out of the program's folder: the
// program is started from a Downloads folder, where a planted DLL named like one of the system's
// would otherwise be loaded in its place. It restricts the search to the system folder
// (SetDefaultDllDirectories), then loads each system DLL that Windows does not take from its own
// list of known DLLs (those the Windows build delay-loads, so none is loaded before this call)
// from the system folder by its full path, and keeps it loaded: a later load by name, even one
// that a system DLL makes for its own needs under whatever search it uses, finds the module
// already there. A DLL that cannot be loaded then is left to its first use, under the restricted
// search. Returns std::nullopt when the search is restricted. Where Windows cannot restrict it
// (SetDefaultDllDirectories is missing or fails), nothing is loaded and the search stays as it
// was, with the program's folder first; the sentence returned says so, and the program must not
// go on. Call before any other code of the program runs and before any thread starts; repeating
// the call loads nothing twice. Elsewhere it does nothing and returns std::nullopt: the dynamic
// loader of POSIX systems never searches the program's folder.
//
//   "Cannot keep the program's folder out of the DLL search: Windows has no
//    SetDefaultDllDirectories (Windows 8 and later have it)"
[[nodiscard]] std::optional<std::string> load_libraries_from_system_only();

}  // namespace zab::os

#endif  // ZAB_OS_LIBRARY_SEARCH_H_
