"""The card site: the start page /language/english shows course cards whose "card-header" element
links to a course page /course/<slug>; its <div class="ui center aligned basic segment"> holds the
go link, and the go page's <div class="ui segment"> holds the coupon link.

Around each element the program must take stand elements it must pass over (other class lists,
markup inside scripts, later links); each leads to a "decoy" page whose coupon must never reach
the coupon file.
"""

from catalog import PLATFORM_DOMAIN, Course, decoy_coupon
from https_server import Response
import page_kit

SITE_NAME = "Course Cards"
NAV = (("/", "Home"), ("/language/english", "English"), ("/language/spanish", "Spanish"),
       ("/language/french", "French"), ("/about", "About"))

# Kinds of card. AMPERSAND: the go link and the coupon link carry "&amp;" in their href.
# RELATIVE: the header and go links are relative. ALSO_OFFERED: its coupon is also on the offer
# site's first listing page.
PLAIN, AMPERSAND, RELATIVE, ALSO_OFFERED = "plain", "ampersand", "relative", "also-offered"
# The first cards; plain ones fill the page up to the scale.
LEADING_KINDS = (AMPERSAND, RELATIVE, ALSO_OFFERED)
DECOY = "decoy-"


# The wide-link scenario's coupon link: a course whose name is in Cyrillic and French, as the
# platform shows it, with letters outside windows-1252 and one inside it.
WIDE_COUPON_PATH = "/course/\u0440\u0443\u0441\u0441\u043a\u0438\u0439-caf\u00e9/?couponCode=ZIMA2026"
# The code-page-link scenario's: Japanese, Cyrillic, a letter of Western Europe and the euro sign,
# for runs under other code pages: windows-1252 holds the last two, windows-1251 the Cyrillic and
# the euro sign, Shift_JIS (932) the Japanese and the Cyrillic.
CODE_PAGE_COUPON_PATH = ("/course/\u65e5\u672c\u8a9e-\u0440\u0443\u0441\u0441\u043a\u0438\u0439-"
                         "caf\u00e9/?couponCode=\u20ac2026")


class Card:
    def __init__(self, kind, course, header_href=None, coupon=None):
        self.kind = kind
        self.course = course
        self.header_href = header_href
        self.coupon = coupon


class CardSite:
    name = "card"

    def __init__(self, host, scale, scenario, page_weight, first_number):
        self.origin = "https://" + host
        self.weight = page_weight
        self.cards = [Card(kind, Course(first_number + i)) for i, kind in enumerate(LEADING_KINDS)]
        self.cards[-1].course = Course(0)
        while len(self.cards) < scale:
            self.cards.append(Card(PLAIN, Course(first_number + len(self.cards))))
        extra_coupon_path = {"wide-link": WIDE_COUPON_PATH,
                             "code-page-link": CODE_PAGE_COUPON_PATH}.get(scenario)
        if extra_coupon_path is not None:
            self.cards.append(Card(PLAIN, Course(first_number + scale),
                                   coupon="https://www.%s%s" % (PLATFORM_DOMAIN, extra_coupon_path)))
        self.by_slug = {card.course.slug: card for card in self.cards}
        if scenario == "file-link":
            self.cards.insert(1, Card(PLAIN, Course(first_number + scale), "file:///etc/passwd"))
        self.cache = {}

    def respond(self, request):
        path = request.path
        if path == "/language/english":
            return self._cached("start", self._start_page)
        for prefix, make in (("/course/", self._course_page), ("/go/", self._go_page)):
            if path.startswith(prefix):
                slug = path[len(prefix):]
                if slug.startswith(DECOY) and "/" not in slug:
                    return self._cached(path, lambda: make(None, slug))
                card = self.by_slug.get(slug)
                if card is not None:
                    if make == self._go_page and card.kind == AMPERSAND:
                        if request.arg("lang") != "en" or request.arg("src") != "card":
                            return self._choose_language(card)
                    return self._cached(path, lambda: make(card, slug))
        return Response(self._page("Page not found", ["<h1>Nothing here</h1>"], seed=404),
                        status=404)

    def _cached(self, key, make):
        if key not in self.cache:
            self.cache[key] = make()
        return self.cache[key]

    def _page(self, title, body, seed):
        return page_kit.page(site_name=SITE_NAME, title=title, body=body, nav=NAV,
                             weight=self.weight(title, seed), seed=seed)

    def _header_href(self, card):
        if card.header_href is not None:
            return card.header_href
        if card.kind == RELATIVE:
            return "/course/" + card.course.slug
        return "%s/course/%s" % (self.origin, card.course.slug)

    def _start_page(self):
        body = [
            '<h1 class="ui header">Free courses in English</h1>',
            '<div class="ui message">Featured: <a class="card-header-link" href="/course/%s'
            'featured">this week\'s pick</a></div>' % DECOY,
            '<script type="text/template" id="card-template">',
            '<div class="ui card"><a class="card-header" href="/course/%stemplate">{{ title }}'
            "</a></div>" % DECOY,
            "</script>",
            '<div class="ui four stackable cards">',
        ]
        for card in self.cards:
            course = card.course
            classes = "header card-header" if card.kind == ALSO_OFFERED else "card-header"
            body += [
                '<div class="ui card">',
                '<div class="image"><img src="/static/img/%s.jpg" alt="%s" loading="lazy"></div>'
                % (course.slug, page_kit.escape(course.title)),
                '<div class="content">',
                '<a class="%s" href="%s">%s</a>' % (classes, page_kit.escape(self._header_href(card)),
                                                    page_kit.escape(course.title)),
                '<div class="meta"><span class="category">Development</span></div>',
                '<div class="description">Free for the first 1,000 students.</div>',
                "</div>",
                "</div>",
            ]
        body.append("</div>")
        return Response(self._page("Free courses in English", body, seed=1))

    def _go_href(self, card, slug):
        if card is None:
            return "/go/" + slug
        if card.kind == AMPERSAND:
            return "%s/go/%s?src=card&amp;lang=en" % (self.origin, slug)
        if card.kind == RELATIVE:
            return "../go/" + slug
        return "%s/go/%s" % (self.origin, slug)

    def _course_page(self, card, slug):
        title = page_kit.escape(card.course.title) if card else "Featured course"
        body = [
            '<div class="ui breadcrumb"><a class="section" href="/language/english">English</a>'
            ' &rsaquo; <span class="active section">%s</span></div>' % title,
            '<h1 class="ui header">%s</h1>' % title,
            '<div class="ui center aligned segment"><a href="/go/%sshare">Share</a></div>' % DECOY,
            '<div class="ui basic segment center aligned"><a href="/go/%sorder">Save</a></div>'
            % DECOY,
            "<script>",
            "var box = '<div class=\"ui center aligned basic segment\"><a href=\"/go/%sscript\">"
            "Go</a></div>';" % DECOY,
            "</script>",
            '<div class="ui center aligned basic segment">',
            '<p class="price"><del>$84.99</del> <strong>Free</strong></p>',
            '<p><span class="ui large label"><a class="ui green button" href="%s">Get coupon</a>'
            "</span></p>" % self._go_href(card, slug),
            '<a class="ui basic button" href="/go/%slater">Add to wishlist</a>' % DECOY,
            "</div>",
        ]
        return Response(self._page(card.course.title if card else "Featured", body,
                                   seed=card.course.number if card else 2))

    def _go_page(self, card, slug):
        if card is None:
            coupon = page_kit.escape(decoy_coupon(slug))
        elif card.kind == AMPERSAND:
            coupon = card.course.coupon_link() + "&amp;ranMID=39197&amp;ranSiteID=cards"
        else:
            coupon = page_kit.escape(card.coupon or card.course.coupon_link())
        box = "ui  segment" if card is not None and card.kind == RELATIVE else "ui segment"
        body = [
            '<div class="ui segment red"><a href="%s">Sponsored</a></div>'
            % decoy_coupon(DECOY + "red"),
            '<div class="segment ui"><a href="%s">Popular</a></div>' % decoy_coupon(DECOY + "order"),
            '<div class="%s">' % box,
            "<script>document.write('<a href=\"%s\">');</script>" % decoy_coupon(DECOY + "script"),
            '<h2 class="ui header">Your coupon is ready</h2>',
            '<p>Open the course with this link: <strong><a href="%s" target="_blank" '
            'rel="noopener">Enroll now</a></strong></p>' % coupon,
            '<a href="%s">Other courses</a>' % decoy_coupon(DECOY + "later"),
            "</div>",
        ]
        return Response(self._page("Your coupon", body, seed=card.course.number if card else 3))

    def _choose_language(self, card):
        body = ['<div class="ui segment"><p>Choose a language first.</p>',
                '<a href="%s/language/english">English</a></div>' % self.origin]
        return Response(self._page(card.course.title, body, seed=5))
