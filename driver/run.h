// The program's top level: banner, coupon list file, collection, closing messages, pause; before
// it, the refusal to run where the program's folder cannot be kept out of the library search.
#ifndef ZAB_DRIVER_RUN_H_
#define ZAB_DRIVER_RUN_H_

#include <functional>
#include <optional>
#include <string>

#include "driver/progress_line.h"

namespace zab::driver {

// What a run takes from the machine. system_environment() gives the real ones; tests give their
// own so that a run can happen in-process without touching anyone's desktop or waiting for a key.
struct Environment {
  // The coupon list file's path (UTF-8); may throw os::RunFailure.
  std::function<std::string()> coupon_file_path;
  // Today's date as "YYYY-MM-DD".
  std::function<std::string()> local_date;
  // The closing wait for a key press.
  std::function<void()> pause;
  // Where the status line of the collection goes; none, and none is drawn.
  std::optional<StatusConsole> status_console = std::nullopt;
};

// The machine's own: the user's desktop, the local date, the console's pause, and the status
// line when standard output is a terminal.
[[nodiscard]] Environment system_environment();

// run()
//
// The whole run, returning the exit status. Prints the banner and "[+] Initiating Process",
// creates (or empties) the coupon list file and writes the date line, prints "[+] File Created : "
// + path and "[+] Please wait for a while", runs the collection (with a status line under that
// message while it runs, when the environment has a status console), writes each link followed by
// an empty line, prints "[+] Please check the file named UdemyCoupons.txt" and
// "[+] File Location : " + path, closes the file, pauses and returns 0.
//
// A connection failure prints "[-] Please check your internet connection and try again!" instead
// of what follows the collection, and the run still ends with status 0. Any other failure prints
// one "[-] " line saying what failed, and the status is 1. On every path the file is closed, with
// what it holds, before the pause; nothing escapes. Main thread only.
[[nodiscard]] int run(const Environment& environment);

// load_libraries_from_system_only_or_refuse()
//
// Keeps the process's library loads out of the program's folder (os/library_search.h). Where
// that cannot be had, the program refuses to run: it prints one "[-] " line saying why, pauses
// and ends the process with exit status 1, having loaded no DLL beyond those Windows loads before
// the program's first code. The program calls it from the earliest initialiser, before the
// runtime's own (which load DLLs), so it must not rely on anything that an initialiser sets up;
// and again first in main(). Main thread only, before any thread starts.
void load_libraries_from_system_only_or_refuse();

}  // namespace zab::driver

#endif  // ZAB_DRIVER_RUN_H_
