#include <windows.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "os/console_output.h"
#include "os/windows_text.h"

namespace zab::os {
namespace {

// The console takes wide text in pieces of a bounded size; a failure leaves the rest unwritten,
// as a full disk would for redirected output.
void write_to_console(HANDLE console, std::wstring_view text) {
  constexpr std::size_t kPiece = 8192;
  while (!text.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min(text.size(), kPiece));
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data(), piece, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

void write_console_line(std::string_view line) {
  std::cout.flush();
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
    write_to_console(out, wide_from_utf8(line) + L"\r\n");
    return;
  }
  std::cout << code_page_from_utf8(line, ansi_code_page()) << std::endl;
}

}  // namespace zab::os
