// Internal to os/ on Windows: the command line that runs the interpreter's "pause".
#ifndef ZAB_OS_CONSOLE_PAUSE_COMMAND_H_
#define ZAB_OS_CONSOLE_PAUSE_COMMAND_H_

#include <string>
#include <string_view>

namespace zab::os {

// pause_interpreter_path()
//
// cmd.exe in `system_folder` (GetSystemDirectoryW's answer), so that neither %COMSPEC% nor the
// search path chooses the program the pause starts.
//
//   pause_interpreter_path(L"C:\\Windows\\system32")  // L"C:\\Windows\\system32\\cmd.exe"
[[nodiscard]] std::wstring pause_interpreter_path(std::wstring_view system_folder);

// pause_command_line()
//
// The command line for the interpreter at `interpreter`: its path quoted, then /d, which skips
// the AutoRun commands that the registry may name for every cmd.exe started, and /c pause.
//
//   pause_command_line(L"C:\\Windows\\system32\\cmd.exe")
//   // L"\"C:\\Windows\\system32\\cmd.exe\" /d /c pause"
[[nodiscard]] std::wstring pause_command_line(std::wstring_view interpreter);

}  // namespace zab::os

#endif  // ZAB_OS_CONSOLE_PAUSE_COMMAND_H_
