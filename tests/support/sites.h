// Small offer-site and card-site pages for a FakeWeb, shaped like the real sites' pages.
#ifndef ZAB_TESTS_SUPPORT_SITES_H_
#define ZAB_TESTS_SUPPORT_SITES_H_

#include <string>
#include <vector>

#include "tests/support/fake_web.h"

namespace zab::testing {

// "https://www.<course platform>/course/" + name: the coupon link the helpers below lead to.
std::string course_link(const std::string& name);

// The offer page of `name` on the offer site.
std::string offer_link(const std::string& name);

// Serves listing page `page` of the offer site with one offer page per name, each offer page
// linking to course_link(name).
void serve_offer_listing(FakeWeb& web, int page, const std::vector<std::string>& names);

// The card site's course page and go page of `name`.
std::string card_course_link(const std::string& name);
std::string card_go_link(const std::string& name);

// Serves the card site's start page with one card per name, its course page and its go page,
// the go page holding course_link(name).
void serve_card_site(FakeWeb& web, const std::vector<std::string>& names);

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_SITES_H_
