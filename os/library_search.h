// Where the program's libraries may be loaded from.
#ifndef ZAB_OS_LIBRARY_SEARCH_H_
#define ZAB_OS_LIBRARY_SEARCH_H_

namespace zab::os {

// load_libraries_from_system_only()
//
// On Windows, keeps every later library load of the process out of the program's folder: the
// program is started from a Downloads folder, where a planted DLL named like one of the system's
// would otherwise be loaded in its place. It restricts the search to the system folder, then
// loads each system DLL that Windows does not take from its own list of known DLLs (those the
// Windows build delay-loads, so none is loaded before this call) from the system folder by its
// full path, and keeps it loaded: a later load by name, even one that a system DLL makes for its
// own needs under whatever search it uses, finds the module already there. A DLL that cannot be
// loaded is left to its first use, as before; the program runs on. On Windows the same is also
// done by an initialiser that runs before every other (the runtime's own load libraries before
// main()); the call in main() is what links that initialiser into the program, and repeating it
// loads nothing twice. Call first thing in main(), before any thread starts. Elsewhere it does
// nothing: the dynamic loader of POSIX systems never searches the program's folder.
void load_libraries_from_system_only();

}  // namespace zab::os

#endif  // ZAB_OS_LIBRARY_SEARCH_H_
