// The offer site: numbered listing pages that link to offer pages, each offer page linking to
// one course. Pages are searched as raw text; no document tree is built.
#ifndef ZAB_COLLECT_OFFER_SITE_H_
#define ZAB_COLLECT_OFFER_SITE_H_

#include <optional>
#include <string>
#include <string_view>

#include "collect/link_list.h"
#include "collect/progress.h"

namespace zab::collect {

// offer_listing_link()
//
// The link of listing page `pageNumber`.
//
//   offer_listing_link(2);  // "https://www.<offer-site domain>/free-courses/?page=2"
[[nodiscard]] std::string offer_listing_link(int pageNumber);

// find_offer_paths()
//
// The offer paths of a listing page, in page order: each runs from a "/offe" (any number of "r"
// may follow) to the last double quote on its line, that quote left out; so a line gives one path
// at most, and a line without a quote after its "/offe" gives none.
//
//   find_offer_paths("<a href=\"/offer/rust\">Rust</a>\n");  // {"/offer/rust"}
[[nodiscard]] LinkList find_offer_paths(std::string_view listing_page);

// find_course_link()
//
// The coupon link of an offer page: the leftmost `href="https://www.<platform>/course...` that a
// `" target` closes later on its line, else the same in the bare form of the platform's host, else
// nothing. The link runs to the last such `" target` of its line and is returned raw.
[[nodiscard]] std::optional<std::string> find_course_link(std::string_view offer_page);

// get_offer_coupons()
//
// Fetches listing page `pageNumber`, then every offer page it links to, one after another, and
// returns at most one coupon link per offer page, in the order of the offer links. A link in the
// "www." form of the course platform's host wins over one in the bare form wherever each stands;
// an offer page with neither adds nothing. Links are returned raw, character references and all.
// Tells `progress` of each page it reads: the listing page done, as many offer pages known as it
// links to, and each of them done. The listing page itself is known to the caller.
//
// Throws the fetch's failures unchanged; the links found before one are dropped. Runs on any
// thread and shares nothing.
[[nodiscard]] LinkList get_offer_coupons(int pageNumber, Progress& progress);

}  // namespace zab::collect

#endif  // ZAB_COLLECT_OFFER_SITE_H_
