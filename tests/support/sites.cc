/*
 * Builds two small HTML sites whose page chains end at the same link, course_link(name), so a test
 * can tell from the names alone what a walk should yield. The offer chain goes from listing to
 * offer page; the card chain goes from start page through course page to go page. Names are put
 * into links and markup unescaped, so they must be fit for both as they stand.
 */
#include "tests/support/sites.h"

#include "build_settings.h"
#include "collect/card_site.h"
#include "collect/offer_site.h"

namespace zab::testing {

std::string course_link(const std::string& name) {
  return std::string("https://www.") + settings::kCoursePlatformDomain + "/course/" + name;
}

std::string offer_link(const std::string& name) {
  return std::string("https://www.") + settings::kOfferSiteDomain + "/offer/" + name;
}

void serve_offer_listing(FakeWeb& web, int page, const std::vector<std::string>& names) {
  std::string listing = "<ul>\n";
  for (const std::string& name : names) {
    // A path relative to the site, written by hand: it must match the path in offer_link(), under
    // which the offer page is served.
    listing += "<li><a href=\"/offer/" + name + "\"\n";
    web.serve(offer_link(name), "<a href=\"" + course_link(name) + "\" target=\"_blank\">Go</a>");
  }
  web.serve(collect::offer_listing_link(page), listing + "</ul>\n");
}

std::string card_course_link(const std::string& name) {
  return std::string("https://") + settings::kCardSiteHost + "/course/" + name;
}

std::string card_go_link(const std::string& name) {
  return std::string("https://") + settings::kCardSiteHost + "/go/" + name;
}

void serve_card_site(FakeWeb& web, const std::vector<std::string>& names) {
  std::string start = "<html><body>";
  for (const std::string& name : names) {
    start += "<div class=\"card\"><a class=\"card-header\" href=\"" + card_course_link(name) +
             "\">" + name + "</a></div>";
    web.serve(card_course_link(name), "<div class=\"ui center aligned basic segment\"><a href=\"" +
                                          card_go_link(name) + "\">Get</a></div>");
    web.serve(card_go_link(name),
              "<div class=\"ui segment\"><a href=\"" + course_link(name) + "\">Enroll</a></div>");
  }
  web.serve(collect::card_site_start_page(), start + "</body></html>");
}

}  // namespace zab::testing
