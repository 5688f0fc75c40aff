// The collection run: the one call through which the program obtains its coupon links.
#ifndef ZAB_COLLECT_COLLECTION_RUN_H_
#define ZAB_COLLECT_COLLECTION_RUN_H_

#include "collect/link_list.h"
#include "collect/progress.h"

namespace zab::collect {

// main()
//
// Runs the site jobs on a worker pool of at most 3 threads, one job at a time, each waited for
// before the next is submitted: the offer site's listing pages 1 and 2, then the card site. A read
// time-out in either offer-site job tells `progress` the message line "[-]Timed Out Failed to
// Fetch coupons from " + the offer-site domain and skips to the card site, keeping what page 1
// gave. Returns the links of all jobs with duplicates removed, each link's first occurrence kept
// in job order. Tells `progress` where it stands as well: each site as its jobs begin (the offer
// site's two listing pages known with it), and the jobs' pages.
//
// Any other failure of a job (a ConnectionFailure above all) leaves main() unchanged, after the
// pool has been shut down, and nothing further is submitted. Call on the main thread only; it
// prints nothing itself.
[[nodiscard]] LinkList main(Progress& progress);

}  // namespace zab::collect

#endif  // ZAB_COLLECT_COLLECTION_RUN_H_
