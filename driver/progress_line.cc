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

ProgressLine::ProgressLine(StatusConsole console)
    : console_(std::move(console)), drawer_([this] { draw_until_stopped(); }) {}

ProgressLine::~ProgressLine() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  drawer_.join();
  console_.clear();
}

void ProgressLine::site_started(Site site) {
  const std::lock_guard<std::mutex> lock(mutex_);
  state_ = ProgressState{site, {}};
  page_began_ = Clock::now();
}

void ProgressLine::pages_known(PageKind kind, std::size_t count) {
  const std::lock_guard<std::mutex> lock(mutex_);
  count_locked(kind).known += count;
}

void ProgressLine::page_done(PageKind kind) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++count_locked(kind).done;
  page_began_ = Clock::now();
}

void ProgressLine::message(std::string_view line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  console_.clear();
  console_.print_line(line);
  draw_locked();
}

void ProgressLine::draw_until_stopped() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    draw_locked();
    wake_.wait_for(lock, kRedrawEvery, [this] { return stopping_; });
  }
}

void ProgressLine::draw_locked() {
  const auto on_this_page =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - page_began_);
  const std::string text = status_text(state_, on_this_page);
  if (!text.empty()) console_.show(text);
}

PageCount& ProgressLine::count_locked(PageKind kind) {
  return state_.pages[static_cast<std::size_t>(kind)];
}

}  // namespace zab::driver
