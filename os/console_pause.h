// The console's closing "press any key" pause.
#ifndef ZAB_OS_CONSOLE_PAUSE_H_
#define ZAB_OS_CONSOLE_PAUSE_H_

namespace zab::os {

// pause_console()
//
// Shows "Press any key to continue . . . " and waits for one key press, so that a console window
// opened by a double click stays readable. On Windows this is the command interpreter's "pause":
// cmd.exe from the system folder, whatever %COMSPEC% names, without the AutoRun commands that the
// registry may give it, inheriting the console and the standard handles.
// On POSIX systems a terminal is read in non-canonical mode without echo and restored afterwards;
// when standard input is no terminal one byte is read; at end of input, or with standard input
// closed, it goes on at once. Never fails. Main thread only; flushes std::cout first.
void pause_console();

}  // namespace zab::os

#endif  // ZAB_OS_CONSOLE_PAUSE_H_
