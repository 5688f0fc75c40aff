"""The offer site: listing pages /free-courses/?page=1 and ?page=2 that link to offer pages
/offer/<slug>, each offer page holding a link to the course with its coupon.

The program reads these pages as raw text, line by line: on a listing page an offer path runs from
the first "/offe" of a line to the last double quote of that line. Most listing lines that name an
offer hold its href last; one holds a title attribute after the href, and one names two offers, as
minified pages do, so the paths taken from them run on past the href. Like a blog that guesses the
post a mangled link meant, the site redirects a path under /offer/ that starts with a known slug to
that offer. No other line holds "/offe" followed by a double quote.
"""

import itertools
import re
import time
import urllib.parse

from catalog import Course
from https_server import Response, redirect
import page_kit

SITE_NAME = "Free Course Offers"
NAV = (("/", "Home"), ("/free-courses/", "Free Courses"), ("/category/development/",
       "Development"), ("/category/it-software/", "IT & Software"), ("/blog/", "Blog"))
GATE_COOKIE = "deal_gate"

# Kinds of offer page. Each one that leads to a coupon does so in its own way.
PLAIN, GZIP, WINDOWS_1252, GONE, COOKIE_GATE, BARE, EXPIRED, ENDLESS = (
    "plain", "gzip", "windows-1252", "gone", "cookie-gate", "bare", "expired", "endless")
# The first offers of each listing page; plain ones fill the pages up to the scale.
FIRST_PAGE_KINDS = (PLAIN, GZIP, WINDOWS_1252, GONE, COOKIE_GATE, PLAIN)
SECOND_PAGE_KINDS = (BARE, EXPIRED)

# The coupon of the windows-1252 page, with characters that this charset and ISO-8859-1 encode
# differently or not at all.
FRENCH_COUPON = "https://www.udemy.com/course/le-fran\u00e7ais-facile/?couponCode=\u00c9T\u00c9\u20ac5"


# How a listing page names an offer: its href ends its line, a title attribute follows the href,
# or a second offer follows on the same line.
OWN_LINE, TITLED, PAIRED = "own-line", "titled", "paired"


class Offer:
    def __init__(self, kind, course, slug=None, line=OWN_LINE):
        self.kind = kind
        self.course = course
        self.slug = slug or course.slug
        self.line = line
        # For a paired offer: the offer named after it on its line.
        self.partner = None


def _lineup(scale, scenario):
    """The offers of listing pages 1 and 2. The last leading offer of page 1 comes again, under
    another path, first on page 2: the same coupon, listed twice."""
    number = itertools.count()
    first = [Offer(kind, Course(next(number))) for kind in FIRST_PAGE_KINDS]
    shared = first[-1].course
    second = [Offer(PLAIN, shared, slug=shared.slug + "-reposted")]
    second += [Offer(kind, Course(next(number))) for kind in SECOND_PAGE_KINDS]
    second.append(Offer(PLAIN, Course(next(number)), line=TITLED))
    paired = Offer(PLAIN, Course(next(number)), line=PAIRED)
    paired.partner = Offer(PLAIN, Course(next(number)))
    second.append(paired)
    for page in (first, second):
        while len(page) < scale:
            page.append(Offer(PLAIN, Course(next(number))))
    if scenario == "redirect-loop":
        first.insert(1, Offer(ENDLESS, Course(next(number)), slug="limited-time-deal"))
    return first, second


def _offer_anchor(offer, attributes=""):
    return '<a rel="bookmark" href="/offer/%s"%s>%s</a>' % (
        offer.slug, attributes, page_kit.escape(offer.course.title))


def _title_line(offer):
    """The listing line that names `offer`; on most, the href ends the line's quotes."""
    if offer.line == TITLED:
        anchor = _offer_anchor(offer, ' title="%s"' % page_kit.escape(offer.course.title))
    elif offer.line == PAIRED:
        anchor = "%s &middot; %s" % (_offer_anchor(offer), _offer_anchor(offer.partner))
    else:
        anchor = _offer_anchor(offer)
    return '<h2 class="entry-title">%s</h2>' % anchor


# How long the slow-page scenario holds the first offer page of listing page 1.
SLOW_PAGE_SECONDS = 4


class OfferSite:
    name = "offer"

    def __init__(self, host, scale, scenario, page_weight):
        self.host = host
        self.slow_slug = None
        self.weight = page_weight
        self.pages = _lineup(scale, scenario)
        if scenario == "slow-page":
            self.slow_slug = self.pages[0][0].slug
        self.offers = {offer.slug: offer for page in self.pages for offer in page}
        for page in self.pages:
            for offer in page:
                if offer.partner is not None:
                    self.offers[offer.partner.slug] = offer.partner
        self.cache = {}

    def respond(self, request):
        path = request.path
        if path == "/free-courses/":
            number = request.arg("page") or "1"
            if number in ("1", "2"):
                return self._cached(("listing", number), lambda: self._listing(int(number)))
        elif path.startswith("/offer/"):
            slug, _, rest = path[len("/offer/"):].partition("/")
            offer = self.offers.get(slug)
            if offer is not None:
                if slug == self.slow_slug and not rest:
                    time.sleep(SLOW_PAGE_SECONDS)
                return self._offer(offer, rest, request)
            meant = self._offer_meant(slug)
            if meant is not None:
                return redirect("/offer/%s/" % meant.slug, status=301)
        return self._not_found()

    def _offer_meant(self, segment):
        """The offer whose slug a mangled path segment starts with, if any."""
        leading = re.match(r"[a-z0-9-]+", urllib.parse.unquote(segment))
        return self.offers.get(leading.group(0)) if leading else None

    def _cached(self, key, make):
        if key not in self.cache:
            self.cache[key] = make()
        return self.cache[key]

    def _page(self, title, body, seed, charset="utf-8"):
        return page_kit.page(site_name=SITE_NAME, title=title, body=body, nav=NAV,
                             weight=self.weight(title, seed), seed=seed,
                             charset=charset)

    def _listing(self, number):
        body = ['<h1 class="page-title">Free Courses &ndash; Page %d</h1>' % number,
                '<div class="grid offers">']
        for offer in self.pages[number - 1]:
            course = offer.course
            body += [
                '<article class="post offer-card" id="post-%d">' % (1000 + course.number),
                '<div class="thumb"><img src="/static/thumbs/%s.jpg" alt="%s" width="240" '
                'height="135" loading="lazy"></div>' % (course.slug, page_kit.escape(course.title)),
                '<span class="badge">100%% off</span> <span class="badge">%s</span>'
                % ("Expires soon" if course.number % 3 == 0 else "New"),
                _title_line(offer),
                '<p class="excerpt">Enroll in %s for free while the coupon lasts.</p>'
                % page_kit.escape(course.title),
                "</article>",
            ]
        body += [
            "</div>",
            '<nav class="pagination"><a class="page" href="/free-courses/?page=1">1</a> '
            '<a class="page" href="/free-courses/?page=2">2</a> '
            '<a class="next" href="/free-courses/?page=%d">Next &raquo;</a></nav>' % (number + 1),
            "<script>",
            # No double quote after it on its line: not an offer path.
            "var nextFeed = '/offers/feed/?page=' + (%d + 1);" % number,
            "</script>",
        ]
        return Response(self._page("Free Courses - Page %d" % number, body, seed=number))

    def _offer(self, offer, rest, request):
        kind, course = offer.kind, offer.course
        if kind == ENDLESS:
            hop = int(request.arg("hop") or "0")
            return redirect("/offer/%s?hop=%d" % (offer.slug, hop + 1))
        if kind == COOKIE_GATE:
            token = "v1-" + course.code.lower()
            if rest == "":
                cookie = "%s=%s; Path=/; Secure; HttpOnly; SameSite=Lax" % (GATE_COOKIE, token)
                return redirect("/offer/%s/unlocked" % offer.slug,
                                headers=[("Set-Cookie", cookie)])
            if rest == "unlocked":
                if request.cookie(GATE_COOKIE) == token:
                    return self._cached(offer.slug, lambda: self._offer_page(offer))
                return Response(self._page("Enable cookies", [
                    "<h1>Enable cookies to see this deal</h1>",
                    "<p>This coupon is shown to visitors who accept cookies only.</p>"],
                    seed=course.number))
            return self._not_found()
        if rest != "":
            return self._not_found()
        return self._cached(offer.slug, lambda: self._offer_page(offer))

    def _offer_page(self, offer):
        kind, course = offer.kind, offer.course
        title = page_kit.escape(course.title)
        body = [
            '<article class="single-offer">',
            '<nav class="breadcrumb"><a href="/">Home</a> &rsaquo; '
            '<a href="/free-courses/">Free Courses</a> &rsaquo; %s</nav>' % title,
            '<h1 class="entry-title">%s</h1>' % title,
            '<div class="share-buttons">',
            '<a class="share fb" href="https://www.facebook.com/sharer/sharer.php?u=%s" '
            'target="_blank" rel="nofollow noopener">Share</a>' % course.course_link(),
            '<a class="share tw" href="https://twitter.com/intent/tweet?url=%s" target="_blank" '
            'rel="nofollow noopener">Tweet</a>' % course.course_link(),
            "</div>",
        ]
        status, charset = 200, "utf-8"
        if kind == EXPIRED:
            body += ["<p>This coupon has expired. Related courses:</p>",
                     # Without a target these are not coupon links.
                     '<p><a href="%s" rel="nofollow">%s</a></p>' % (course.course_link(), title)]
        elif kind == BARE:
            body += ['<p>Coupon: <a href="%s" target="_blank" rel="noopener">Enroll for free</a></p>'
                     % course.coupon_link(www=False)]
        else:
            link = course.coupon_link()
            if kind == WINDOWS_1252:
                link, charset = FRENCH_COUPON, "windows-1252"
                body.append("<p>Apprenez le fran\u00e7ais \u00e0 votre rythme \u2013 gratuit.</p>")
            if kind == GONE:
                status = 404
                body.append("<p>This deal has ended, but its coupon may still work.</p>")
            # The bare form stands earlier in the page; the www form still wins.
            body.append('<p>Preview <a href="%s" target="_blank" rel="nofollow">the course page'
                        '</a> first.</p>' % course.course_link(www=False))
            body += ['<div class="coupon-box">',
                     '<a class="btn btn-enroll" href="%s" target="_blank" rel="noopener">'
                     'Enroll for free</a>' % link,
                     "</div>"]
            related = Course(course.number + 7)
            body += [
                '<aside class="related"><h3>Related courses</h3><ul>',
                # A later match: only the leftmost one counts.
                '<li><a href="%s" target="_blank">%s</a></li>'
                % (related.course_link(), page_kit.escape(related.title)),
                "</ul></aside>",
            ]
        body.append("</article>")
        page = self._page(course.title, body, seed=course.number, charset=charset)
        return Response(page, status=status, charset=charset, gzip_allowed=kind == GZIP)

    def _not_found(self):
        return Response(self._page("Page not found", ["<h1>Nothing here</h1>"], seed=404),
                        status=404)
