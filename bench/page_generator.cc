/*
 * Builds the input pages of the benchmarks in memory, as strings that start empty and only grow by
 * appending. One kind is a listing page, put together from a fixed head and navigation, as many
 * drawn cards as the requested size needs, and a tail; the facts returned with it say what a
 * search should find there. Another is a table of crafted shapes, functions from a size to a page,
 * which repeat one awkward construct to show whether a parser's time stays in proportion to its
 * input. The last is a single line of course links that lack their ending. Sizes are targets in
 * bytes, and whether a builder stops just below or just above its target depends on the helper it
 * uses.
 */
#include "bench/page_generator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/colliding_names.h"

namespace zab::bench {
namespace {

// A fixed-seed generator (xorshift64*), so that a size always gives the same page on every
// machine, which std's distributions do not promise.
class Dice {
 public:
  // The multiplication shapes only the returned number and is not stored back, so the sequence of
  // states depends on the three shifts alone.
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // Gives 0 to n - 1 by remainder, so `n` must not be 0. The slight preference for small results
  // does not matter for choosing page text.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& from) {
    return from[below(N)];
  }

 private:
  // Must not be 0: shifts and exclusive-ors turn 0 into 0 again, and every draw would then be 0.
  // From any other value the state never reaches 0, because each of the three steps can be undone.
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// These go into text and attribute values unescaped, so a topic must hold no quote, ampersand or
// angle bracket. The blanks and the plus signs of "C++" are there for slug_of() to replace.
constexpr std::array<std::string_view, 16> kTopics = {
    "Python",     "JavaScript", "React",  "Excel",           "Photoshop", "SQL",
    "Kubernetes", "Marketing",  "Django", "Data Science",    "Unity",     "Copywriting",
    "AWS",        "Flutter",    "C++",    "Machine Learning"};
// Each shape holds exactly one "%s", which title_of() relies on. Ampersands and dashes are written
// as character references, named, decimal and hexadecimal, so that a parser has references to
// decode in text as well as in attribute values.
constexpr std::array<std::string_view, 8> kTitleShapes = {
    "Complete %s Bootcamp &amp; Masterclass", "%s for Beginners &#8211; Zero to Hero",
    "Learn %s in 30 Days &ndash; Hands-On",   "The Ultimate %s Course (2024 Edition)",
    "%s &amp; Friends: Build 10 Projects",    "Practical %s &mdash; From Basics to Pro",
    "Mastering %s: Tips, Tricks &amp; Tools", "%s Crash Course &#x2013; Get Certified"};
constexpr std::array<std::string_view, 6> kCategories = {
    "development", "business", "design", "marketing", "it-and-software", "personal-development"};
constexpr std::array<std::string_view, 4> kAges = {"3 hours ago", "1 day ago", "just now",
                                                   "2 days ago"};

// Lower-cases ASCII letters by hand, independent of the locale, and turns each blank or plus into
// a hyphen: "Data Science" with 3 gives "data-science-3", "C++" with 12 gives "c---12". The id at
// the end keeps the slugs of one page distinct even when topics repeat.
std::string slug_of(std::string_view topic, std::size_t id) {
  std::string slug;
  for (const char c : topic) {
    if (c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c + ('a' - 'A'));
    } else if (c == ' ' || c == '+') {
      slug += '-';
    } else {
      slug += c;
    }
  }
  return slug + "-" + std::to_string(id);
}

// Replaces the two characters of "%s" and does no other formatting. A shape without "%s" would
// make find() return npos and replace() throw std::out_of_range.
std::string title_of(std::string_view shape, std::string_view topic) {
  std::string title(shape);
  title.replace(title.find("%s"), 2, topic);
  return title;
}

// The head is the same for every page. Its script and style carry markup inside strings,
// comparison signs and an escaped end tag, which a parser must treat as raw text. The raw string
// literal ends at the first parenthesis followed by a double quote, so the text must not contain
// that pair.
void append_head(std::string& out) {
  out += R"(<!DOCTYPE html>
<html lang="en" class="no-js">
<head>
<meta charset="utf-8">
<meta http-equiv="X-UA-Compatible" content="IE=edge">
<meta name="viewport" content="width=device-width, initial-scale=1, shrink-to-fit=no">
<title>Free Courses &amp; 100% Off Coupons &#8211; Updated Daily | Course Cards</title>
<meta name="description" content="Fresh free coupons for online courses: development, business, design &amp; more. Updated every hour &#8212; grab them before they expire!">
<meta property="og:type" content="website">
<meta property="og:title" content="Free Courses &amp; Coupons &ndash; Course Cards">
<meta property="og:image" content="https://www.card-site.example/static/img/og-banner.png?v=3&amp;size=large">
<meta name="twitter:card" content="summary_large_image">
<link rel="canonical" href="https://www.card-site.example/language/english">
<link rel="preconnect" href="https://fonts.gstatic.com" crossorigin>
<link rel="stylesheet" href="/static/css/semantic.min.css?v=2.4.2">
<link rel="icon" type="image/png" sizes="32x32" href="/static/img/favicon-32x32.png">
<!--[if lt IE 9]><script src="/static/js/html5shiv.min.js"></script><![endif]-->
<style>
body.pushable > .pusher { background: #f7f7f9; min-height: 100vh; }
.ui.cards > .card > .content > .card-header { font-weight: 700; font-size: 1.14em; color: #1b1c1d; }
.ui.cards > .card > .image > img { aspect-ratio: 16 / 9; object-fit: cover; }
.ui.cards > .card .meta > span + span::before { content: "\00b7"; margin: 0 .4em; }
.ui.menu .item > .label:not(.floating) { margin-left: 1em; padding: .3em .8em; }
@media only screen and (max-width: 767px) { .ui.three.cards > .card { width: calc(100% - 2em); } }
.ui.segment.coupon-box a[target="_blank"]::after { content: " \2197"; }
</style>
<script>
  (function (w, d) {
    var q = w.dataLayer = w.dataLayer || [];
    function track(e) { if (q.length < 64 && e && e.type) { q.push({event: e.type, t: +new Date()}); } }
    d.addEventListener('click', track, true);
    w.cardHtml = function (c) { return '<div class="card"><a href="' + c.href + '">' + c.title + '</a></div>'; };
    if (d.cookie.indexOf('consent=1') < 0 && w.innerWidth > 0) { d.documentElement.className = 'js'; }
    var s = d.createElement('script'); s.async = true; s.src = '/static/js/app.min.js?v=20240501';
    d.head.appendChild(s); /* closing tag kept out of the text: '<\/script>' */
  })(window, document);
</script>
<script type="application/ld+json">{"@context":"https://schema.org","@type":"WebSite","name":"Course Cards","url":"https://www.card-site.example/","potentialAction":{"@type":"SearchAction","target":"https://www.card-site.example/search?q={query}","query-input":"required name=query"}}</script>
</head>
)";
}

// Leaves three div elements open at its end, the pusher, the main container and the card grid;
// append_tail() closes them, so the two must change together. Draws nothing from Dice, so the
// navigation is the same on every page.
void append_navigation(std::string& out) {
  out +=
      "<body class=\"pushable\">\n<!-- navigation -->\n"
      "<nav class=\"ui top fixed inverted stackable menu\" role=\"navigation\">\n"
      "<div class=\"ui container\">\n"
      "<a class=\"header item\" href=\"/\"><img class=\"logo\" src=\"/static/img/logo.svg\" "
      "alt=\"Course Cards &#9733;\"> Course Cards</a>\n";
  for (const std::string_view category : kCategories) {
    out += "<div class=\"ui simple dropdown item\" tabindex=\"0\">";
    out += category;
    out += " <i class=\"dropdown icon\"></i>\n<div class=\"menu\">\n";
    for (std::size_t i = 0; i < 5; ++i) {
      out += "<a class=\"item\" href=\"/category/";
      out += category;
      out += "?sort=newest&amp;page=" + std::to_string(i + 1) + "\">";
      // Starts at a place given by the length of the category's name and wraps around:
      // "development" has 11 letters and lists topics 11 to 15, "it-and-software" has 15 and lists
      // 15, 0, 1, 2 and 3.
      out += kTopics[(category.size() + i) % kTopics.size()];
      out += "</a>\n";
    }
    out += "</div>\n</div>\n";
  }
  out +=
      "<div class=\"right menu\"><div class=\"item\"><div class=\"ui icon input\">"
      "<input type=\"search\" name=\"q\" placeholder=\"Search courses&hellip;\" "
      "autocomplete=\"off\"><i class=\"search link icon\"></i></div></div></div>\n"
      "</div>\n</nav>\n<div class=\"pusher\">\n<div class=\"ui main container\">\n"
      "<h1 class=\"ui header\">Free courses in English <div class=\"sub header\">"
      "Coupons checked &amp; updated hourly</div></h1>\n"
      "<div class=\"ui three stackable cards\">\n";
}

// Appends one complete card with exactly one "card-header" link and one "/offer/" link, which is
// what lets make_listing_page() report the number of cards as both counts. Adding or removing a
// draw here changes all later cards, since they share one generator.
void append_card(std::string& out, Dice& dice, std::size_t id) {
  const std::string_view topic = dice.pick(kTopics);
  // Used three times below, as image text, as title attribute and as link text, so each reference
  // in it is decoded in both kinds of place.
  const std::string title = title_of(dice.pick(kTitleShapes), topic);
  const std::string slug = slug_of(topic, id);
  const std::string number = std::to_string(id);
  const std::string_view category = dice.pick(kCategories);
  // Ids start at 1, so the comment stands before cards 7, 14, 21 and so on.
  if (id % 7 == 0) out += "<!-- sponsored card: keep the label below -->\n";
  out += "<div class=\"card course-card\" data-id=\"" + number + "\" data-category=\"";
  out += category;
  out += "\">\n<div class=\"image\">\n<a href=\"/course/" + slug +
         "\" tabindex=\"-1\">"
         "<img class=\"ui fluid image lazyload\" src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\""
         " data-src=\"https://img-c.udemycdn.com/course/480x270/" +
         number + "_" + std::to_string(dice.next() % 100000) + ".jpg\" alt=\"" + title +
         "\" width=\"480\" height=\"270\"></a>\n</div>\n<div class=\"content\">\n"
         "<a class=\"card-header\" href=\"/course/" +
         slug + "\" title=\"" + title + "\">" + title +
         "</a>\n<div class=\"meta\"><span class=\"category\">"
         "<i class=\"folder open outline icon\"></i>";
  out += category;
  out += "</span><span class=\"date\" title=\"2024-05-01T10:00:00Z\">";
  out += dice.pick(kAges);
  out += "</span></div>\n<div class=\"description\"><p>Learn <b>";
  out += topic;
  out +=
      "</b> step by step &amp; build <em>real</em> projects &mdash; quizzes, exercises "
      "&amp; a certificate &hellip; <span class=\"ui tiny green label\">100% off</span></p>"
      "</div>\n</div>\n<div class=\"extra content\">\n<div class=\"ui star rating\" "
      "data-rating=\"" +
      std::to_string(3 + dice.below(3)) +
      "\" data-max-rating=\"5\"></div>\n"
      "<span class=\"right floated\"><i class=\"users icon\"></i>" +
      std::to_string(dice.below(90000) + 100) +
      " students</span>\n</div>\n"
      "<div class=\"ui two bottom attached buttons\">\n"
      "<a class=\"ui tiny basic button\" href=\"/offer/" +
      slug +
      "/\">Get offer</a>\n"
      "<a class=\"ui tiny primary button\" href=\"/course/" +
      slug + "?utm_source=list&amp;utm_medium=card&amp;ref=" + number +
      "\">Details</a>\n"
      "</div>\n</div>\n";
}

// Pagination, the course page's box, the go page's box and the footer.
void append_tail(std::string& out, const std::string& go_link, const std::string& coupon_link) {
  // Closes the card grid that append_navigation() opened, so the pagination and the boxes come
  // after the cards and not among them.
  out += "</div>\n<div class=\"ui pagination menu\" role=\"navigation\">\n";
  for (int page = 1; page <= 10; ++page) {
    out += "<a class=\"item" + std::string(page == 1 ? " active" : "") +
           "\" href=\"/language/english?page=" + std::to_string(page) + "\">" +
           std::to_string(page) + "</a>\n";
  }
  // The raised, plural and red boxes come before the coupon's box and hold no link, so a search
  // that mistakes one of them for it comes back empty. Both links are inserted as they are: an
  // ampersand or quote in them would have to be escaped, or the parsed value would differ from the
  // reported fact.
  out +=
      "</div>\n<div class=\"ui raised segment\"><p>Coupons expire fast &#8212; enroll "
      "today.</p></div>\n<div class=\"ui segments\"><div class=\"ui segment red\">Ad</div>"
      "</div>\n<div class=\"ui center aligned basic segment\">\n<div class=\"ui statistic\">"
      "<div class=\"value\">100%</div></div>\n<a class=\"ui huge orange button\" href=\"" +
      go_link +
      "\" rel=\"nofollow\">Get the coupon</a>\n</div>\n"
      "<div class=\"ui segment\">\n<p>Your coupon is ready:</p>\n<a href=\"" +
      coupon_link +
      "\" target=\"_blank\" rel=\"noopener nofollow\">Enroll for free</a>\n</div>\n"
      "</div>\n<!-- footer -->\n<footer class=\"ui inverted vertical footer segment\">\n"
      "<div class=\"ui container\"><div class=\"ui stackable inverted divided grid\">\n";
  for (const std::string_view category : kCategories) {
    out += "<div class=\"three wide column\"><h4 class=\"ui inverted header\">";
    out += category;
    out +=
        "</h4><div class=\"ui inverted link list\">"
        "<a class=\"item\" href=\"/about\">About</a><a class=\"item\" href=\"/contact\">"
        "Contact</a><a class=\"item\" href=\"/privacy?lang=en&amp;v=2\">Privacy</a></div>"
        "</div>\n";
  }
  out +=
      "</div>\n<p>&copy; 2024 Course Cards &middot; All trademarks belong to their "
      "owners.</p>\n</div>\n</footer>\n</div>\n"
      "<script src=\"/static/js/jquery.min.js\"></script>\n<script>\n"
      "  $(function () { $('.ui.rating').rating('disable'); if (window.innerWidth < 768) "
      "{ $('.menu .dropdown').dropdown(); } });\n</script>\n</body>\n</html>\n";
}

}  // namespace

// The page is at least `size` bytes long and exceeds it by less than one card, unless head,
// navigation and tail alone are longer; then it has no cards at all, and both links are still
// there.
ListingPage make_listing_page(std::size_t size, std::string_view course_domain) {
  ListingPage page;
  page.facts.go_link = "/go/the-complete-python-bootcamp-7";
  page.facts.coupon_link = "https://" + std::string(course_domain) +
                           "/course/the-complete-python-bootcamp/"
                           "?couponCode=FREE-MAY-2024";
  // Built before the cards because the loop below needs its length to know when to stop.
  std::string tail;
  append_tail(tail, page.facts.go_link, page.facts.coupon_link);
  std::string& out = page.html;
  // The extra 4096 bytes leave room for the last card's overshoot, so the string does not have to
  // be moved while it grows.
  out.reserve(size + 4096);
  append_head(out);
  append_navigation(out);
  // A new generator for each page, so a longer page begins with the same cards as a shorter one.
  Dice dice;
  std::size_t cards = 0;
  while (out.size() + tail.size() < size) append_card(out, dice, ++cards);
  out += tail;
  page.facts.card_headers = cards;
  page.facts.offer_links = cards;
  return page;
}

namespace {

// `prefix`, then `unit` as often as fits in `size` bytes, then `suffix`.
std::string repeat(std::string_view prefix, std::string_view unit, std::size_t size,
                   std::string_view suffix = {}) {
  // The suffix is not counted in `size`, and a unit that would not fit whole is left out: "<a", "
  // a", 10 and ">" give 2 + 4 x 2 + 1 = 11 bytes. The unit must not be empty, or the loop would
  // not end.
  std::string out;
  out.reserve(size + suffix.size());
  out += prefix;
  while (out.size() + unit.size() <= size) out += unit;
  out += suffix;
  return out;
}

// Short distinct names: "a", "b", ... "z", "a0", "a1", and so on, letters and digits after a
// first letter.
std::string name_number(std::size_t n) {
  // The first character has 26 choices, the later ones 36, lowest digit first: 25 gives "z", 26
  // gives "ab", 27 gives "bb", 936 gives "aab". As the highest digit is never 0, two numbers never
  // share a name.
  constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name(1, kDigits[n % 26]);
  for (n /= 26; n > 0; n /= kDigits.size()) name += kDigits[n % kDigits.size()];
  return name;
}

// `size` bytes of `open` + a distinct name + `close`, each time a new name.
std::string numbered(std::string_view prefix, std::string_view open, std::string_view close,
                     std::size_t size, std::string_view suffix = {}) {
  // Unlike repeat(), goes on until `size` is reached, so the last name may end a little past it.
  // Numbering starts at 0 in every call, so two calls produce the same names unless `open` tells
  // them apart.
  std::string out;
  out.reserve(size + 64);
  out += prefix;
  for (std::size_t n = 0; out.size() < size; ++n) {
    out += open;
    out += name_number(n);
    out += close;
  }
  out += suffix;
  return out;
}

// Half the page of `first`, then half of `second`.
std::string halves(std::string_view first, std::string_view second, std::size_t size) {
  // The halves are equal in bytes, not in number of units: of 1,200 bytes, "<div>" gets 120 copies
  // and "</dxv>" 100.
  return repeat("", first, size / 2) + repeat("", second, size / 2);
}

// HTML gives "</p>" a rule of its own: without an open p it makes an empty element instead of
// being ignored, so the second half still adds to the tree.
std::string stray_end_tags_of_another_name(std::size_t size) {
  return halves("<li>", "</p>", size);
}

std::string stray_end_tags_of_a_like_name(std::size_t size) {
  // Same length, same first and last letter as the open elements.
  return halves("<div>", "</dxv>", size);
}

std::string distinct_names_then_stray_end_tags(std::size_t size) {
  // Both calls number from 0, so the letters "e" and "f" are what keeps an end tag from naming an
  // open element: "<ea>" meets "</fa>".
  return numbered("", "<e", ">", size / 2) + numbered("", "</f", ">", size / 2);
}

// A start tag cannot be shorter than these three bytes, so this gives the most nested elements for
// the size, 400 in 1,200 bytes.
std::string short_elements_never_closed(std::size_t size) { return repeat("", "<b>", size); }

// "<" starts a tag only before a letter, and "=" is none of the other characters with a meaning
// there, so every second byte makes the tokenizer begin and fall back to text.
std::string tag_openings_that_open_nothing(std::size_t size) { return repeat("", "<=", size); }

std::string one_tag_of_distinct_attributes(std::size_t size) {
  // The blank before the next name ends the current one, so `close` can be empty. The names all
  // differ, so a duplicate check that compares each with all earlier ones takes quadratic time.
  return numbered("<a", " ", "", size, ">");
}

std::string one_tag_of_one_attribute_repeated(std::size_t size) {
  // The first "a" is kept and the others are duplicates to be dropped.
  return repeat("<a", " a", size, ">");
}

std::string one_tag_of_upper_case_duplicates_with_references(std::size_t size) {
  // One unit is 26 attributes of 15 bytes, 390 in all. Names match only after lower-casing, and
  // from the second unit on they are all duplicates, whose values with two references each are
  // work for nothing.
  std::string unit;
  for (char c = 'A'; c <= 'Z'; ++c) unit += std::string(" ") + c + "='&lt;&#x41;'";
  return repeat("<a", unit, size, ">");
}

std::string one_huge_tag_then_tags_of_17_attributes(std::size_t size) {
  // The large tag takes a quarter of the page and comes first: a tokenizer that kept its table at
  // that size and cleared it for each later tag would pay for the large one again and again.
  std::string out = numbered("<a", " ", "", size / 4, ">");
  std::string small = "<b";
  // Numbers 0 to 16 give the single letters "a" to "q", so a small tag is 37 bytes long.
  for (std::size_t n = 0; n < 17; ++n) small.append(" ").append(name_number(n));
  small += ">";
  return repeat(out, small, size);
}

// Each "<b" is an attribute name inside the first tag, as no ">" has ended it. A parser that gave
// up at the end and tried again from the next "<" would read the rest each time.
std::string tag_cut_off_by_the_end(std::size_t size) { return repeat("<a", " <b", size); }

std::string comment_never_closed(std::size_t size) {
  // The unit comes close to both endings, "-->" and "--!>", without containing either; the joins
  // between units must not form one.
  return repeat("<!--", "<!-- -- -!> --! x", size);
}

// The unit must not contain "-->": that would end the escaped part, and the next "</script>" would
// then close the element.
std::string script_never_closed(std::size_t size) {
  // Inside "<!--", each "<script>" hides the "</script>" after it.
  return repeat("<script><!--", "<script></script></scrip </ <!-- x ", size);
}

std::string style_never_closed(std::size_t size) {
  // "</styl" is one letter short and "</styles" one too long, so neither is the end tag, yet both
  // must be compared nearly to the end.
  return repeat("<style>", "</styl </ </styles <!-- ", size);
}

// Mixes references with and without a semicolon, an unknown name and a long run of letters that
// matches nothing. The unit has no double quote, so the value lasts until the suffix closes it.
std::string value_of_character_references(std::size_t size) {
  return repeat(
      "<a href=\"",
      "&amp;&#x41;&#65&notin;&curren&nosuchname;&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa ", size,
      "\">");
}

// Names of 16 bytes for the shapes below: all sharing one std::hash (under libstdc++), or random
// ones of the same bytes.
using NameSource = std::vector<std::string> (*)(std::size_t count);

// Fixes the length so that the function fits NameSource.
std::vector<std::string> random_16_byte_names(std::size_t count) {
  return testing::random_names(count, 16);
}

constexpr std::size_t kNameSet = 20'000;
// Larger than any count, so std::min() in names_in_turn() picks the count itself and no name is
// used twice on purpose.
constexpr std::size_t kEveryName = SIZE_MAX;

// `open` + a name + `close` as often as fits in `size` bytes, a name of `source` each time: as
// many names with kEveryName, else `distinct` of them in turn. 20,000 names in turn is the size of
// a name set computed once and put into every page, which keeps the index within the caches at
// every page size.
std::string names_in_turn(NameSource source, std::size_t distinct, std::string_view open,
                          std::string_view close, std::size_t size) {
  // The 16 is the length of the names, which every source must keep to. A tag takes 18 bytes, so
  // 1,800,000 bytes hold 100,000 tags, and 20,000 names in turn come up five times each. Below one
  // unit the count is 0 and the loop, with its remainder by names.size(), does not run.
  const std::size_t count = size / (open.size() + 16 + close.size());
  const std::vector<std::string> names = source(std::min(count, distinct));
  std::string out;
  out.reserve(size + 64);
  for (std::size_t i = 0; i < count; ++i) {
    out += open;
    out += names[i % names.size()];
    out += close;
  }
  return out;
}

// Start tags never closed, each one more lookup in the tree builder's index.
std::string tags_of(NameSource source, std::size_t size, std::size_t distinct) {
  return names_in_turn(source, distinct, "<", ">", size);
}

// One tag of that many attributes, each one more lookup in the tokenizer's index.
std::string attributes_of(NameSource source, std::size_t size) {
  // At 17 bytes each, 1,700,000 bytes hold 100,000 attributes; those after the first 20,000 repeat
  // earlier names.
  return "<a" + names_in_turn(source, kNameSet, " ", "", size) + ">";
}

std::string tags_of_names_that_share_one_std_hash(std::size_t size) {
  return tags_of(testing::names_sharing_one_std_hash, size, kNameSet);
}

// The counterpart of the shape before: count, length and order of names are the same, so a
// difference in time comes from the names themselves.
std::string tags_of_random_names(std::size_t size) {
  return tags_of(random_16_byte_names, size, kNameSet);
}

// Here the set of names grows with the page, so an index that hashes them all alike has ever
// longer chains to search.
std::string tags_of_distinct_names_that_share_one_std_hash(std::size_t size) {
  return tags_of(testing::names_sharing_one_std_hash, size, kEveryName);
}

std::string tags_of_distinct_random_names(std::size_t size) {
  return tags_of(random_16_byte_names, size, kEveryName);
}

std::string attributes_of_names_that_share_one_std_hash(std::size_t size) {
  return attributes_of(testing::names_sharing_one_std_hash, size);
}

std::string attributes_of_random_names(std::size_t size) {
  return attributes_of(random_16_byte_names, size);
}

// The text is the label of the shape and the function builds it for a given size, so a changed
// shape needs its label changed too.
constexpr CraftedShape kCraftedShapes[] = {
    {"<li> x N, then </p> x N", stray_end_tags_of_another_name},
    {"<div> x N, then </dxv> x N", stray_end_tags_of_a_like_name},
    {"N names opened, then N others' end tags", distinct_names_then_stray_end_tags},
    {"<b> x N, never closed", short_elements_never_closed},
    {"<= x N", tag_openings_that_open_nothing},
    {"one tag, distinct attributes", one_tag_of_distinct_attributes},
    {"one tag, \" a\" x N", one_tag_of_one_attribute_repeated},
    {"one tag, 26 upper-case names repeated", one_tag_of_upper_case_duplicates_with_references},
    {"one huge tag, then tags of 17 attributes", one_huge_tag_then_tags_of_17_attributes},
    {"<a then \" <b\" x N, no \">\"", tag_cut_off_by_the_end},
    {"comment never closed, full of \"--\"", comment_never_closed},
    {"script never closed, full of \"</\"", script_never_closed},
    {"style never closed, full of \"</styl\"", style_never_closed},
    {"one value of character references", value_of_character_references},
    {"<name> x N, 20,000 names that share one std::hash", tags_of_names_that_share_one_std_hash},
    {"<name> x N, 20,000 random names of the same length", tags_of_random_names},
    {"one tag, N attributes of those 20,000 names", attributes_of_names_that_share_one_std_hash},
    {"one tag, N attributes of those 20,000 random names", attributes_of_random_names},
    {"N distinct names that share one std::hash, never closed",
     tags_of_distinct_names_that_share_one_std_hash},
    {"N distinct random names of the same length, never closed", tags_of_distinct_random_names},
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run.
std::span<const CraftedShape> crafted_shapes() { return kCraftedShapes; }

// Rounds down, so 2,000,000 bytes give 5,000 links and fewer than 400 give none. The 400 is the
// block length that make_unfinished_links_line() builds to; the two must change together.
std::size_t unfinished_link_count(std::size_t size) { return size / 400; }

// Each link lacks only its target. A search that started anew at each one and read on to the end
// of the line would, for 2 MB, read 5,000 times 1 MB on average, about 5 GB. The offer-scan
// benchmark appends the missing ending itself when it wants a match.
std::string make_unfinished_links_line(std::size_t size, std::string_view course_domain) {
  const std::string link = "<a href=\"https://www." + std::string(course_domain) + "/course";
  std::string out;
  out.reserve(size + 400);
  for (std::size_t i = 0; i < unfinished_link_count(size); ++i) {
    const std::size_t start = out.size();
    out += link;
    out += "/free-" + std::to_string(i) + "/?couponCode=ABC" + std::to_string(i % 997) +
           "\" class=\"ui button\" rel=\"nofollow\">Enroll</a> <span class=\"meta\">";
    // Filler up to the next link: words and quotes, but no newline and no " target".
    while (out.size() - start < 400 - 7) out += "free \"x\" ";
    // The filler comes in steps of 9 bytes and may pass the mark, so this cuts it back; the 7
    // bytes left are for "</span>". Every block is thus exactly 400 bytes, however many digits its
    // numbers have.
    out.resize(start + 400 - 7);
    out += "</span>";
  }
  return out;
}

}  // namespace zab::bench
