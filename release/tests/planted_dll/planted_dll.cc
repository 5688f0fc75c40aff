// A stand-in for a system DLL, planted beside a program as an attacker would plant it in a
// Downloads folder. Loaded, it leaves a file "<its name>.loaded" beside itself, so a test can tell
// whether the program took it in place of the system's.
#include <windows.h>

#include <string>

namespace {

void leave_mark(HINSTANCE self) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return;
  std::wstring mark = std::wstring(path, length) + L".loaded";
  HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) leave_mark(self);
  return TRUE;
}
