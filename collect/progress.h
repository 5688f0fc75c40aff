// What the collection run and its site jobs tell of what happens while they read: for the driver,
// which shows it and prints the run's message lines. Nothing in collect/ writes to the console.
#ifndef ZAB_COLLECT_PROGRESS_H_
#define ZAB_COLLECT_PROGRESS_H_

#include <cstddef>
#include <string_view>

namespace zab::collect {

enum class Site { kOffer, kCard };

// The kinds of page each site is read by: the offer site's listing and offer pages, the card
// site's start, course and go pages.
enum class PageKind { kListing, kOffer, kStart, kCourse, kGo };
// How many kinds PageKind has, for tables indexed by it: one more than its last.
inline constexpr std::size_t kPageKindCount = static_cast<std::size_t>(PageKind::kGo) + 1;

// Progress: where the collection run stands. The collection run calls site_started() and
// message() on the thread that called it, the main thread, so that a message line may go straight
// to driver::print_line(), which takes the main thread only. The scrapers call pages_known() and
// page_done() from the worker thread of their job: an implementation must take those two from any
// thread.
class Progress {
 public:
  virtual ~Progress() = default;

  // The jobs of `site` begin.
  virtual void site_started(Site site) = 0;
  // `count` more pages of `kind` are known to be read.
  virtual void pages_known(PageKind kind, std::size_t count) = 0;
  // A page of `kind` has been read.
  virtual void page_done(PageKind kind) = 0;
  // A message line of the collection run, for the user: printed by the driver.
  virtual void message(std::string_view line) = 0;
};

}  // namespace zab::collect

#endif  // ZAB_COLLECT_PROGRESS_H_
