#include <windows.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "os/console_status.h"

namespace zab::os {
namespace {

HANDLE output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// The console's width, less one column: writing the last one moves the cursor to the next line.
std::size_t room() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output(), &info)) return 79;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 1 ? static_cast<std::size_t>(columns - 1) : 1;
}

// The text over the whole line, padded with spaces, and the cursor back at the line's start: a
// console without escape sequences is redrawn so.
void write_line_in_place(std::string_view text) {
  const std::size_t width = room();
  std::wstring line = L"\r";
  for (const char c : text.substr(0, width)) {
    line += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  line.append(width - std::min(text.size(), width), L' ');
  line += L'\r';
  std::cout.flush();
  DWORD written = 0;
  WriteConsoleW(output(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

bool output_is_terminal() {
  DWORD mode = 0;
  const HANDLE out = output();
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode);
}

void show_status_line(std::string_view text) { write_line_in_place(text); }

void clear_status_line() { write_line_in_place({}); }

}  // namespace zab::os
