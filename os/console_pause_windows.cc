#include <windows.h>

#include <array>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "os/console_pause.h"
#include "os/console_pause_command.h"

namespace zab::os {

std::wstring pause_interpreter_path(std::wstring_view system_folder) {
  std::wstring path(system_folder);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + L"cmd.exe";
}

std::wstring pause_command_line(std::wstring_view interpreter) {
  return L'"' + std::wstring(interpreter) + L"\" /d /c pause";
}

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

std::wstring system_folder() {
  std::array<wchar_t, MAX_PATH> folder{};
  const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) return {};
  return std::wstring(folder.data(), length);
}

// Handles and console are inherited, as the C runtime's system() passed them, so the prompt goes
// where the program's own lines went and the key is read from the program's own input.
void run_and_wait(const std::wstring& interpreter, std::wstring command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(interpreter.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return;
  }
  const OwnedHandle thread(process.hThread);
  const OwnedHandle child(process.hProcess);
  WaitForSingleObject(child.get(), INFINITE);
}

}  // namespace

void pause_console() {
  std::cout << std::flush;
  const std::wstring folder = system_folder();
  if (folder.empty()) return;
  const std::wstring interpreter = pause_interpreter_path(folder);
  run_and_wait(interpreter, pause_command_line(interpreter));
}

}  // namespace zab::os
