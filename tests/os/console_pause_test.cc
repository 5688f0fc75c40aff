/*
 * Checks that the console pause runs cmd.exe from the system folder, first as strings and then as
 * a real process. The string cases pass the result of pause_interpreter_path on to
 * pause_command_line. The live test starts this same program again, filtered to the one disabled
 * test, whose pause_console call then works on the parent's pipes. The parent supplies the key
 * before the start, collects output until the pipe closes, and last looks whether the key is gone.
 */
#include "os/console_pause.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>

#include "os/console_pause_command.h"

namespace zab::os {
namespace {

TEST(PauseCommand, RunsTheSystemFoldersInterpreterWithoutAutoRunCommands) {
  struct Case {
    const wchar_t* system_folder;
    const wchar_t* interpreter;
    const wchar_t* command_line;
  };
  const Case cases[] = {
      {L"C:\\Windows\\system32", L"C:\\Windows\\system32\\cmd.exe",
       L"\"C:\\Windows\\system32\\cmd.exe\" /d /c pause"},
      {L"C:\\", L"C:\\cmd.exe", L"\"C:\\cmd.exe\" /d /c pause"},
      {L"D:\\Win dows\\system32", L"D:\\Win dows\\system32\\cmd.exe",
       L"\"D:\\Win dows\\system32\\cmd.exe\" /d /c pause"},
  };
  for (const Case& c : cases) {
    const std::wstring interpreter = pause_interpreter_path(c.system_folder);
    EXPECT_EQ(interpreter, c.interpreter);
    EXPECT_EQ(pause_command_line(interpreter), c.command_line);
  }
}

// A pipe whose ends the pause's interpreter inherits.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    EXPECT_TRUE(CreatePipe(&read, &write, &inherited, 0));
  }
  ~Pipe() {
    if (read != nullptr) CloseHandle(read);
    if (write != nullptr) CloseHandle(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

std::string read_to_end(HANDLE handle) {
  std::string text;
  std::array<char, 256> buffer;
  DWORD got = 0;
  while (ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
         got > 0) {
    text.append(buffer.data(), got);
  }
  return text;
}

// Run alone by the next test, in a process of its own whose standard handles are its pipes.
TEST(PauseConsole, DISABLED_PausesAlone) { pause_console(); }

std::wstring own_path() {
  std::array<wchar_t, MAX_PATH> path{};
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
  return std::wstring(path.data(), length);
}

// The pause's prompt and key, with %COMSPEC% naming another program, which must not be what runs.
TEST(PauseConsole, PromptsAndTakesTheKeyWhateverComspecNames) {
  std::array<wchar_t, MAX_PATH> folder{};
  ASSERT_GT(GetSystemDirectoryW(folder.data(), MAX_PATH), 0u);
  const std::wstring other_program = std::wstring(folder.data()) + L"\\hostname.exe";
  // The child sees this value because CreateProcessW below gets a null environment, which hands on
  // the parent's.
  ASSERT_TRUE(SetEnvironmentVariableW(L"COMSPEC", other_program.c_str()));

  Pipe input;
  Pipe output;
  DWORD written = 0;
  // The byte waits in the pipe's buffer, so the key needs no timing against the prompt.
  ASSERT_TRUE(WriteFile(input.write, "x", 1, &written, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.read;
  startup.hStdOutput = output.write;
  startup.hStdError = output.write;
  std::wstring command_line = L'"' + own_path() +
                              L"\" --gtest_filter=PauseConsole.DISABLED_PausesAlone"
                              L" --gtest_also_run_disabled_tests";
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &child));
  CloseHandle(child.hThread);
  // The read below ends only once no process holds a write end, so the parent's copy must go
  // first. Null keeps the destructor from closing it twice.
  CloseHandle(output.write);
  output.write = nullptr;
  const std::string text = read_to_end(output.read);
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(child.hProcess);

  EXPECT_NE(text.find("Press any key"), std::string::npos) << text;
  DWORD left = 1;
  // The parent's own read end is still open, so the pipe can be inspected after the child has
  // exited.
  ASSERT_TRUE(PeekNamedPipe(input.read, nullptr, 0, nullptr, &left, nullptr));
  EXPECT_EQ(left, 0u) << "the key was not read";
}

}  // namespace
}  // namespace zab::os
