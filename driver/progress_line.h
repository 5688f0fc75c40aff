// The status line of a run on a terminal: which site is being read, how many of its pages are
// done out of how many are known, and how long the page being fetched now has taken.
#ifndef ZAB_DRIVER_PROGRESS_LINE_H_
#define ZAB_DRIVER_PROGRESS_LINE_H_

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "collect/progress.h"

namespace zab::driver {

// What a status line is drawn on: the terminal's (os/console_status.h), or a test's.
struct StatusConsole {
  // Shows the status line in place of the one before.
  std::function<void(std::string_view)> show;
  // Removes it, so that the next line goes where it stood.
  std::function<void()> clear;
  // Writes a message line.
  std::function<void(std::string_view)> print_line;
};

struct PageCount {
  std::size_t done = 0;
  std::size_t known = 0;
};

// Where the collection stands: the site whose jobs run, and its pages by collect::PageKind.
struct ProgressState {
  std::optional<collect::Site> site;
  std::array<PageCount, collect::kPageKindCount> pages{};
};

// status_text()
//
// The status line for `state`, `on_this_page` into the fetch of the current page; empty before
// the first site.
//
//   "[+] Reading the offer site: listing pages 1/2, offer pages 3/7 (2.4 s on this page)"
[[nodiscard]] std::string status_text(const ProgressState& state,
                                      std::chrono::milliseconds on_this_page);

// MessagesOnly: the progress of a run without a status line (standard output is no terminal).
// It shows nothing of the pages and writes each message line of the run with `print_line`, on the
// thread of the message() call: the main thread (collect/progress.h). It keeps nothing that the
// workers' calls touch, so it holds no lock.
class MessagesOnly final : public collect::Progress {
 public:
  explicit MessagesOnly(std::function<void(std::string_view)> print_line);

  void site_started(collect::Site) override {}
  void pages_known(collect::PageKind, std::size_t) override {}
  void page_done(collect::PageKind) override {}
  void message(std::string_view line) override;

 private:
  const std::function<void(std::string_view)> print_line_;
};

// ProgressLine: takes the collection run's progress and keeps the status line on `console` up to
// date from a thread of its own, ten times a second at most. A message line of the run removes
// the status line, is written, and the status line comes back under it. When the object goes
// away the line is removed, so that the screen holds only the run's messages. As
// collect/progress.h has it, site_started() and message() come on the main thread, which writes
// the message line with the console's print_line; pages_known() and page_done() come from the
// workers and never wait on the console, so a console whose writes block (a selection held in a
// Windows console, Ctrl-S on a terminal) holds up no fetch. A status write that throws ends the
// drawing and nothing else: the run goes on as without a terminal.
class ProgressLine final : public collect::Progress {
 public:
  explicit ProgressLine(StatusConsole console);
  ~ProgressLine() override;

  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void site_started(collect::Site site) override;
  void pages_known(collect::PageKind kind, std::size_t count) override;
  void page_done(collect::PageKind kind) override;
  void message(std::string_view line) override;

 private:
  using Clock = std::chrono::steady_clock;

  void draw_until_stopped();
  [[nodiscard]] bool wait_for_next_draw();
  [[nodiscard]] std::string status_now();
  void show_status_locked() noexcept;
  void clear_status_locked() noexcept;
  template <typename Write>
  void write_status_locked(const Write& write) noexcept;

  const StatusConsole console_;

  // Guards what the progress calls change. Never held across a console write, so that the
  // workers' calls never wait on the console; taken inside console_mutex_, never around it.
  std::mutex state_mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  ProgressState state_;
  Clock::time_point page_began_ = Clock::now();

  // Held across every console write, so that a message line and the status line never interleave.
  std::mutex console_mutex_;
  bool drawing_failed_ = false;

  // Last: it starts drawing once everything above is set up.
  std::thread drawer_;
};

}  // namespace zab::driver

#endif  // ZAB_DRIVER_PROGRESS_LINE_H_
