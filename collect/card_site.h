// The card site: a start page of course cards whose headers link to course pages; each course
// page holds a go link, and each go page holds the coupon link. Pages are parsed as HTML and the
// three levels are walked in three stages, each finishing its whole list before the next begins.
//
// All three stages throw the fetch's failures unchanged (the links found so far are dropped),
// run on any thread and share nothing. Entries that lack what a stage looks for (a card header
// without "href", a page without the wanted div, a div without an "a", an "a" without "href", an
// empty link, or one of only spaces) add nothing. A course-page or go link that is not absolute
// is resolved against the link that its page finally came from, after redirects, before it is
// fetched; every link is fetched as the client sends it (client_link() in fetch.h). Coupon links
// are returned as the parser gives them, the empty text included. Each stage tells `progress` of
// its pages: all known as the stage begins (the start page, the course pages, the go pages), each
// done once read.
#ifndef ZAB_COLLECT_CARD_SITE_H_
#define ZAB_COLLECT_CARD_SITE_H_

#include <string>

#include "collect/link_list.h"
#include "collect/progress.h"

namespace zab::collect {

// The start page: "https://" + the card-site host + "/language/english".
[[nodiscard]] std::string card_site_start_page();

// get_links()
//
// Fetches the start page `url`, takes the "href" of every element carrying the class
// "card-header" (any tag, other classes allowed) in document order, and returns what
// get_go_links() returns for those course-page links.
[[nodiscard]] LinkList get_links(const std::string& url, Progress& progress);

// get_go_links()
//
// Fetches each course page of `list_url` in order; in each, the first "a" inside the first div
// whose classes are exactly "ui center aligned basic segment" gives a go link. Returns what
// get_coupons() returns for the go links.
[[nodiscard]] LinkList get_go_links(const LinkList& list_url, Progress& progress);

// get_coupons()
//
// Fetches each go page of `go_links` in order; in each, the first "a" inside the first div whose
// classes are exactly "ui segment" gives a coupon link. Returns the coupon links.
[[nodiscard]] LinkList get_coupons(const LinkList& go_links, Progress& progress);

}  // namespace zab::collect

#endif  // ZAB_COLLECT_CARD_SITE_H_
