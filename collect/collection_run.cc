#include "collect/collection_run.h"

#include <iostream>
#include <string_view>
#include <unordered_set>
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

LinkList without_duplicates(LinkList links) {
  LinkList unique;
  unique.reserve(links.size());
  std::unordered_set<std::string> seen;
  for (std::string& link : links) {
    if (seen.insert(link).second) unique.push_back(std::move(link));
  }
  return unique;
}

}  // namespace

LinkList main() {
  LinkList collected;
  {
    pool::WorkerPool pool(kPoolSize);
    try {
      run_job(pool, collected, [] { return get_offer_coupons(1); });
      run_job(pool, collected, [] { return get_offer_coupons(2); });
    } catch (const fetch::ReadTimeout&) {
      std::cout << "[-]Timed Out Failed to Fetch coupons from " << settings::kOfferSiteDomain
                << std::endl;
    }
    // Not guarded: a time-out on the card site leaves the run like any other failure.
    run_job(pool, collected, [] { return get_links(card_site_start_page()); });
  }
  return without_duplicates(std::move(collected));
}

}  // namespace zab::collect
