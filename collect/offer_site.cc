#include "collect/offer_site.h"

#include <optional>

#include "build_settings.h"
#include "fetch/fetch.h"
#include "regex/regex.h"

namespace zab::collect {
namespace {

std::string offer_site_host() { return std::string("www.") + settings::kOfferSiteDomain; }

// The host enters the pattern as it is: its dots match any character, like the site's own links
// have always been matched.
std::string course_link_pattern(const std::string& host) {
  return "href=\"(https://" + host + "/course/*.*)\" target";
}

struct OfferPatterns {
  regex::Pattern offer_path = regex::compile("(/offer*.*)(\")");
  regex::Pattern course_link_www =
      regex::compile(course_link_pattern(std::string("www.") + settings::kCoursePlatformDomain));
  regex::Pattern course_link_bare =
      regex::compile(course_link_pattern(settings::kCoursePlatformDomain));
};

const OfferPatterns& patterns() {
  static const OfferPatterns compiled;
  return compiled;
}

}  // namespace

LinkList find_offer_paths(std::string_view listing_page) {
  return regex::find_all_groups(patterns().offer_path, listing_page);
}

std::optional<std::string> find_course_link(std::string_view offer_page) {
  if (auto link = regex::find_first_group(patterns().course_link_www, offer_page)) return link;
  return regex::find_first_group(patterns().course_link_bare, offer_page);
}

std::string offer_listing_link(int pageNumber) {
  return "https://" + offer_site_host() + "/free-courses/?page=" + std::to_string(pageNumber);
}

LinkList get_offer_coupons(int pageNumber, Progress& progress) {
  LinkList offer_links;
  {
    const std::string listing = fetch::fetch(offer_listing_link(pageNumber));
    for (std::string& path : find_offer_paths(listing)) {
      offer_links.push_back("https://" + offer_site_host() + path);
    }
  }
  progress.page_done(PageKind::kListing);
  progress.pages_known(PageKind::kOffer, offer_links.size());
  LinkList coupons;
  for (const std::string& offer_link : offer_links) {
    if (auto coupon = find_course_link(fetch::fetch(offer_link))) coupons.push_back(*coupon);
    progress.page_done(PageKind::kOffer);
  }
  return coupons;
}

}  // namespace zab::collect
