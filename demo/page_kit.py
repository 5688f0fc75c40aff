"""Whole HTML pages for the demo sites: head with meta, styles and scripts, navigation, a footer,
and filler text up to a page weight, so that the program reads pages the size and shape of real
ones and not just the lines it looks for.

Nothing in here may hold what the program searches for ("/offe", course-platform links,
"card-header", the segment classes): that belongs to the site modules alone, where each
occurrence is deliberate.
"""

import html
import math
import random

_WORDS = (
    "learn build master complete guide beginners advanced practical hands-on projects course "
    "skills career developer design data analysis web mobile cloud security testing modern "
    "fundamentals professional bootcamp step by step real world examples exercises quizzes "
    "lifetime access certificate instructor lectures hours students rating reviews updated "
    "language english subtitles resources downloadable articles coding exercises assignments "
    "understand concepts apply techniques improve productivity workflow tools framework library"
).split()

# Shared by all pages so that a page of any weight is assembled from ready paragraphs.
_PARAGRAPHS = []


def _paragraph_pool():
    if not _PARAGRAPHS:
        rng = random.Random(20240501)
        for _ in range(400):
            words = [rng.choice(_WORDS) for _ in range(rng.randint(60, 120))]
            words[0] = words[0].capitalize()
            text = " ".join(words) + "."
            # Now and then a typographic character, as real pages have them.
            if rng.random() < 0.3:
                text = text.replace(" guide ", " guide \u2014 ", 1)
            _PARAGRAPHS.append(text)
    return _PARAGRAPHS


def weights(page_kb, kb_range=None):
    """The weight in bytes of the page of a given title and seed: `page_kb` for every page, or,
    with `kb_range` (low, high), a weight of the page's own, spread evenly in log scale between
    the two, as real pages vary; it is fixed by title and seed, so the sites' pages come in an
    order that neither grows nor shrinks steadily."""
    if kb_range is None:
        return lambda title, seed: page_kb * 1024
    low, high = kb_range

    def weight(title, seed):
        share = random.Random("%s\0%d" % (title, seed)).random()
        return int(1024 * low * math.exp(share * math.log(high / low)))

    return weight


def escape(text):
    return html.escape(text, quote=True)


_STYLE = """<style id="theme-inline-css">
:root{--brand:#1b6ac9;--ink:#1d1f23;--muted:#6a6f73;--paper:#ffffff;--line:#e4e8eb}
*,*::before,*::after{box-sizing:border-box}
body{margin:0;font:16px/1.6 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:var(--ink)}
.site-header{display:flex;align-items:center;justify-content:space-between;padding:12px 24px}
.site-header .logo{font-weight:700;font-size:22px;color:var(--brand);text-decoration:none}
.main-nav ul{list-style:none;display:flex;gap:18px;margin:0;padding:0}
.main-nav a{color:var(--ink);text-decoration:none}.main-nav a:hover{color:var(--brand)}
.container{max-width:1140px;margin:0 auto;padding:0 16px}
.grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(260px,1fr));gap:24px}
.btn{display:inline-block;padding:10px 18px;border-radius:4px;background:var(--brand);color:#fff}
.badge{display:inline-block;padding:2px 8px;border-radius:10px;background:#eef4fb;font-size:12px}
.sidebar .widget{border:1px solid var(--line);padding:16px;margin-bottom:24px}
.site-footer{margin-top:48px;padding:32px 24px;background:#111;color:#bbb;font-size:14px}
@media (max-width:720px){.main-nav{display:none}.grid{grid-template-columns:1fr}}
</style>"""

_HEAD_SCRIPT = """<script>
window.dataLayer = window.dataLayer || [];
function gtag(){dataLayer.push(arguments);}
gtag('js', new Date());
gtag('config', 'G-DEMO0000', {"anonymize_ip": true, "page_path": location.pathname});
(function () {
  var theme = localStorage.getItem("theme");
  if (theme === "dark") { document.documentElement.className += " dark"; }
})();
</script>"""

_FOOT_SCRIPT = """<script>
document.addEventListener("DOMContentLoaded", function () {
  var toggle = document.querySelector(".nav-toggle");
  if (toggle) {
    toggle.addEventListener("click", function () {
      document.querySelector(".main-nav").classList.toggle("open");
    });
  }
  var lazy = document.querySelectorAll("img[loading='lazy']");
  for (var i = 0; i < lazy.length; i++) { lazy[i].decoding = "async"; }
});
</script>"""


def page(*, site_name, title, body, charset="utf-8", nav=(), weight=0, seed=0, lang="en"):
    """A whole page around `body` (a list of lines), padded with filler text to about `weight`
    bytes. `nav` holds (href, label) pairs for the top navigation."""
    head = [
        "<!DOCTYPE html>",
        '<html lang="%s">' % lang,
        "<head>",
        '<meta charset="%s">' % charset,
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        '<meta name="description" content="%s">' % escape(title),
        '<meta property="og:title" content="%s">' % escape(title),
        '<meta name="robots" content="index, follow, max-image-preview:large">',
        "<title>%s</title>" % escape(title + " | " + site_name),
        '<link rel="stylesheet" href="/static/css/theme.min.css?ver=6.4.2" media="all">',
        '<link rel="icon" href="/static/img/favicon.png" sizes="32x32">',
        _STYLE,
        _HEAD_SCRIPT,
        "</head>",
        '<body class="site">',
        '<header class="site-header">',
        '<a class="logo" href="/">%s</a>' % escape(site_name),
        '<button class="nav-toggle" type="button" aria-label="Menu">&#9776;</button>',
        '<nav class="main-nav"><ul>',
    ]
    head += ['<li><a href="%s">%s</a></li>' % (escape(h), escape(t)) for h, t in nav]
    head += ["</ul></nav>", "</header>", '<main class="container">']
    foot = [
        "</main>",
        '<footer class="site-footer">',
        '<div class="container">',
        '<p>&copy; 2024 %s. All rights reserved. Course names belong to their owners.</p>'
        % escape(site_name),
        '<p><a href="/privacy-policy/">Privacy</a> &middot; <a href="/terms/">Terms</a> &middot; '
        '<a href="/contact/">Contact</a></p>',
        "</div>",
        "</footer>",
        _FOOT_SCRIPT,
        "</body>",
        "</html>",
        "",
    ]
    lines = head + list(body)
    lines += filler(weight - sum(len(x) + 1 for x in lines + foot), seed)
    return "\n".join(lines + foot)


def filler(size, seed):
    """Lines of an article-like section of about `size` bytes (nothing when size <= 0)."""
    if size <= 0:
        return []
    pool = _paragraph_pool()
    rng = random.Random(seed)
    lines = ['<section class="more-reading">', "<h2>More to read</h2>"]
    used = 0
    while used < size:
        text = pool[rng.randrange(len(pool))]
        tag = rng.choice(("development", "business", "design", "marketing", "it-software"))
        line = '<p>%s <a href="/tag/%s/">#%s</a></p>' % (text, tag, tag)
        lines.append(line)
        used += len(line) + 1
    lines.append("</section>")
    return lines
