// Where the program's libraries may be loaded from.
#ifndef ZAB_OS_LIBRARY_SEARCH_H_
#define ZAB_OS_LIBRARY_SEARCH_H_

namespace zab::os {

// load_libraries_from_system_only()
//
// On Windows, restricts every later library load of the process to the system folder: the
// program is started from a Downloads folder, where a planted DLL named like one of the system's
// would otherwise be loaded in its place. The libraries that Windows does not load from its own
// list of known DLLs are delay-loaded by the Windows build, so none of them is loaded before this
// call. On Windows the same restriction is also made by an initialiser that runs before every
// other (the runtime's own load libraries before main()); the call in main() is what links that
// initialiser into the program, and repeating the restriction costs nothing. Call first thing in
// main(), before any thread starts. Elsewhere it does nothing: the dynamic loader of POSIX systems
// never searches the program's folder.
void load_libraries_from_system_only();

}  // namespace zab::os

#endif  // ZAB_OS_LIBRARY_SEARCH_H_
