#include "collect/card_site.h"

#include <optional>
#include <string_view>

#include "build_settings.h"
#include "fetch/fetch.h"
#include "fetch/link_resolution.h"
#include "fetch/link_text.h"
#include "html/queries.h"

namespace zab::collect {
namespace {

constexpr std::string_view kCourseBox = "ui center aligned basic segment";
constexpr std::string_view kCouponBox = "ui segment";

// The "href" of the first "a" inside the first div whose class list is `box_classes`.
std::optional<std::string_view> href_in_box(const html::Document& document,
                                            std::string_view box_classes) {
  const html::Element* box = html::find_first_by_class_list(document, "div", box_classes);
  if (box == nullptr) return std::nullopt;
  const html::Element* anchor = html::find_first_descendant(document, *box, "a");
  if (anchor == nullptr) return std::nullopt;
  return html::attribute(*anchor, "href");
}

// For each page of `links` in order: fetch it and keep what `take` finds in it.
template <typename Take>
LinkList walk(const LinkList& links, PageKind kind, Progress& progress, Take take) {
  progress.pages_known(kind, links.size());
  LinkList found;
  for (const std::string& link : links) {
    if (auto taken = take(fetch::fetch_page(link))) {
      found.push_back(std::move(*taken));
    }
    progress.page_done(kind);
  }
  return found;
}

// A link to fetch next: empty ones lead nowhere; relative ones are read against the link that
// their page finally came from, as a browser reads them.
std::optional<std::string> next_link(const std::string& page_link, std::string_view link) {
  if (fetch::trimmed_link(link).empty()) return std::nullopt;
  return fetch::resolve_link(page_link, link);
}

// A course page's go link, to be fetched next.
std::optional<std::string> go_link(fetch::Page page) {
  const html::Document document = html::parse(std::move(page.body));
  const std::optional<std::string_view> href = href_in_box(document, kCourseBox);
  return href ? next_link(page.final_link, *href) : std::nullopt;
}

// A go page's coupon link, kept as the page writes it: it is never fetched.
std::optional<std::string> coupon_link(fetch::Page page) {
  const html::Document document = html::parse(std::move(page.body));
  const std::optional<std::string_view> href = href_in_box(document, kCouponBox);
  return href ? std::optional<std::string>(*href) : std::nullopt;
}

}  // namespace

std::string card_site_start_page() {
  return std::string("https://") + settings::kCardSiteHost + "/language/english";
}

LinkList get_links(const std::string& url, Progress& progress) {
  progress.pages_known(PageKind::kStart, 1);
  LinkList course_links;
  {
    fetch::Page page = fetch::fetch_page(url);
    const html::Document start_page = html::parse(std::move(page.body));
    for (const html::Element* header : html::find_all_with_class(start_page, "card-header")) {
      std::optional<std::string_view> href = html::attribute(*header, "href");
      if (!href) continue;
      if (auto link = next_link(page.final_link, *href)) course_links.push_back(std::move(*link));
    }
  }
  progress.page_done(PageKind::kStart);
  return get_go_links(course_links, progress);
}

LinkList get_go_links(const LinkList& list_url, Progress& progress) {
  return get_coupons(walk(list_url, PageKind::kCourse, progress, go_link), progress);
}

LinkList get_coupons(const LinkList& go_links, Progress& progress) {
  return walk(go_links, PageKind::kGo, progress, coupon_link);
}

}  // namespace zab::collect
