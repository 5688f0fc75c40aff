#include "driver/run.h"

#include <cstdlib>
#include <exception>
#include <ios>
#include <optional>
#include <string>
#include <string_view>

#include "collect/collection_run.h"
#include "driver/console_lines.h"
#include "driver/console_text.h"
#include "driver/logo.h"
#include "fetch/fetch_failure.h"
#include "os/console_pause.h"
#include "os/console_status.h"
#include "os/library_search.h"
#include "os/local_date.h"
#include "os/text_file.h"
#include "os/user_files.h"

namespace zab::driver {
namespace {

// A failure's own sentence may quote links and servers' messages: it is printed so that nothing
// in it can act on the terminal.
void say_failure(std::string_view what) { print_line("[-] " + printable(what)); }

collect::LinkList collect_links(const Environment& environment) {
  if (!environment.status_console) {
    MessagesOnly progress(print_line);
    return collect::main(progress);
  }
  ProgressLine progress(*environment.status_console);
  return collect::main(progress);
}

// Everything up to the closing of the file; throws what the run cannot handle itself.
void collect_into_file(const Environment& environment, std::optional<os::TextFile>& file) {
  print_logo();
  print_line("[+] Initiating Process");
  const std::string path = environment.coupon_file_path();
  file.emplace(path);
  file->write(environment.local_date() + "\n\n");
  // A run can wait on a silent server without end; a user who closes the window then keeps this.
  file->flush();
  print_line("[+] File Created : " + path);
  print_line("[+] Please wait for a while");
  const collect::LinkList links = collect_links(environment);
  for (const std::string& link : links) file->write(link + "\n\n");
  print_line(std::string("[+] Please check the file named ") + os::kCouponFileName);
  print_line("[+] File Location : " + path);
  file->close();
}

// Closes the file on the failure paths, so a user who closes the window during the pause keeps
// what was written. Returns false (after saying why) when that fails too.
bool close_after_failure(std::optional<os::TextFile>& file) {
  if (!file) return true;
  try {
    file->close();
    return true;
  } catch (const std::exception& failure) {
    say_failure(failure.what());
    return false;
  }
}

}  // namespace

Environment system_environment() {
  Environment environment{os::coupon_file_path, os::local_date, os::pause_console};
  if (os::output_is_terminal()) {
    environment.status_console =
        StatusConsole{os::show_status_line, os::clear_status_line, print_line};
  }
  return environment;
}

int run(const Environment& environment) {
  int status = 0;
  std::optional<os::TextFile> file;
  try {
    collect_into_file(environment, file);
  } catch (const fetch::ConnectionFailure&) {
    print_line("[-] Please check your internet connection and try again!");
    if (!close_after_failure(file)) status = 1;
  } catch (const fetch::FetchFailure& failure) {
    say_failure(failure.sentence());
    close_after_failure(file);
    status = 1;
  } catch (const std::exception& failure) {
    say_failure(failure.what());
    close_after_failure(file);
    status = 1;
  } catch (...) {
    print_line("[-] The run stopped on an unexpected failure");
    close_after_failure(file);
    status = 1;
  }
  environment.pause();
  return status;
}

void load_libraries_from_system_only_or_refuse() {
  const std::optional<std::string> failure = os::load_libraries_from_system_only();
  if (!failure) return;
  // Run before the initialisers, this comes before the standard streams are made; constructing
  // an Init makes them.
  const std::ios_base::Init streams;
  say_failure(*failure);
  os::pause_console();
  std::exit(1);
}

}  // namespace zab::driver
