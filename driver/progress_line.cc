#include "driver/progress_line.h"

#include <cstdio>
#include <utility>

namespace zab::driver {
namespace {

using collect::PageKind;
using collect::Site;

constexpr std::chrono::milliseconds kRedrawEvery{100};

struct Shown {
  PageKind kind;
  const char* name;
};
constexpr Shown kOfferPages[] = {{PageKind::kListing, "listing pages"},
                                 {PageKind::kOffer, "offer pages"}};
constexpr Shown kCardPages[] = {{PageKind::kStart, "start page"},
                                {PageKind::kCourse, "course pages"},
                                {PageKind::kGo, "go pages"}};

template <std::size_t N>
void append_counts(std::string& text, const ProgressState& state, const Shown (&shown)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    const PageCount& count = state.pages[static_cast<std::size_t>(shown[i].kind)];
    text += i == 0 ? " " : ", ";
    text += shown[i].name;
    text += ' ' + std::to_string(count.done) + '/' + std::to_string(count.known);
  }
}

std::string seconds_text(std::chrono::milliseconds elapsed) {
  char text[48];
  std::snprintf(text, sizeof text, " (%.1f s on this page)",
                static_cast<double>(elapsed.count()) / 1000.0);
  return text;
}

}  // namespace

std::string status_text(const ProgressState& state, std::chrono::milliseconds on_this_page) {
  if (!state.site) return {};
  std::string text;
  if (*state.site == Site::kOffer) {
    text = "[+] Reading the offer site:";
    append_counts(text, state, kOfferPages);
  } else {
    text = "[+] Reading the card site:";
    append_counts(text, state, kCardPages);
  }
  return text + seconds_text(on_this_page);
}

MessagesOnly::MessagesOnly(std::function<void(std::string_view)> print_line)
    : print_line_(std::move(print_line)) {}

void MessagesOnly::message(std::string_view line) { print_line_(line); }

ProgressLine::ProgressLine(StatusConsole console)
    : console_(std::move(console)), drawer_([this] { draw_until_stopped(); }) {}

ProgressLine::~ProgressLine() {
  {
    const std::lock_guard<std::mutex> lock(state_mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  drawer_.join();
  const std::lock_guard<std::mutex> console_lock(console_mutex_);
  clear_status_locked();
}

void ProgressLine::site_started(Site site) {
  const std::lock_guard<std::mutex> lock(state_mutex_);
  state_ = ProgressState{site, {}};
  page_began_ = Clock::now();
}

void ProgressLine::pages_known(PageKind kind, std::size_t count) {
  const std::lock_guard<std::mutex> lock(state_mutex_);
  state_.pages[static_cast<std::size_t>(kind)].known += count;
}

void ProgressLine::page_done(PageKind kind) {
  const std::lock_guard<std::mutex> lock(state_mutex_);
  ++state_.pages[static_cast<std::size_t>(kind)].done;
  page_began_ = Clock::now();
}

void ProgressLine::message(std::string_view line) {
  const std::lock_guard<std::mutex> console_lock(console_mutex_);
  clear_status_locked();
  console_.print_line(line);
  show_status_locked();
}

void ProgressLine::draw_until_stopped() {
  do {
    const std::lock_guard<std::mutex> console_lock(console_mutex_);
    if (drawing_failed_) return;
    show_status_locked();
  } while (wait_for_next_draw());
}

bool ProgressLine::wait_for_next_draw() {
  std::unique_lock<std::mutex> lock(state_mutex_);
  wake_.wait_for(lock, kRedrawEvery, [this] { return stopping_; });
  return !stopping_;
}

std::string ProgressLine::status_now() {
  ProgressState state;
  Clock::time_point page_began;
  {
    const std::lock_guard<std::mutex> lock(state_mutex_);
    state = state_;
    page_began = page_began_;
  }
  return status_text(
      state, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - page_began));
}

// The status line only shows how the run goes: a console that fails to draw it (a write error, no
// memory for the text, a text the console's conversion refuses) must not end or change the run,
// which would otherwise end in std::terminate on the drawing thread or in the destructor. So the
// failure ends the drawing, and one last clear tries not to leave a stale line on the screen.
template <typename Write>
void ProgressLine::write_status_locked(const Write& write) noexcept {
  if (drawing_failed_) return;
  try {
    write();
  } catch (...) {
    drawing_failed_ = true;
    try {
      console_.clear();
    } catch (...) {
      // The screen keeps what it shows; the run's messages still follow.
    }
  }
}

void ProgressLine::show_status_locked() noexcept {
  write_status_locked([this] {
    const std::string text = status_now();
    if (!text.empty()) console_.show(text);
  });
}

void ProgressLine::clear_status_locked() noexcept {
  write_status_locked([this] { console_.clear(); });
}

}  // namespace zab::driver
