#include "collect/collection_run.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "build_settings.h"
#include "collect/card_site.h"
#include "collect/offer_site.h"
#include "fetch/fetch_failure.h"
#include "pool/worker_pool.h"

namespace zab::collect {
namespace {

constexpr std::size_t kPoolSize = 3;

void append(LinkList& collected, LinkList job_links) {
  collected.insert(collected.end(), std::make_move_iterator(job_links.begin()),
                   std::make_move_iterator(job_links.end()));
}

template <typename Job>
void run_job(pool::WorkerPool& pool, LinkList& collected, Job job) {
  append(collected, pool.submit(std::move(job)).get());
}

// The links are the pages', so they are kept in an ordered set: a hash set under std::hash, whose
// function anyone can compute, could be given links that all share one bucket.
LinkList without_duplicates(LinkList links) {
  LinkList unique;
  unique.reserve(links.size());
  std::set<std::string> seen;
  for (std::string& link : links) {
    if (seen.insert(link).second) unique.push_back(std::move(link));
  }
  return unique;
}

}  // namespace

LinkList main(Progress& progress) {
  constexpr int kListingPages = 2;
  LinkList collected;
  {
    pool::WorkerPool pool(kPoolSize);
    progress.site_started(Site::kOffer);
    progress.pages_known(PageKind::kListing, kListingPages);
    try {
      for (int page = 1; page <= kListingPages; ++page) {
        run_job(pool, collected, [page, &progress] { return get_offer_coupons(page, progress); });
      }
    } catch (const fetch::ReadTimeout&) {
      progress.message(std::string("[-]Timed Out Failed to Fetch coupons from ") +
                       settings::kOfferSiteDomain);
    }
    progress.site_started(Site::kCard);
    // Not guarded: a time-out on the card site leaves the run like any other failure.
    run_job(pool, collected, [&progress] { return get_links(card_site_start_page(), progress); });
  }
  return without_duplicates(std::move(collected));
}

}  // namespace zab::collect
