"""The demo courses: titles, slugs and coupon codes, the same on every start so that a run's
coupon list can be written down in advance."""

PLATFORM_DOMAIN = "udemy.com"

_TITLES = (
    "Python for Data Analysis",
    "The Complete JavaScript Bootcamp",
    "Linux Command Line Basics",
    "Modern C++ from Scratch",
    "SQL for Beginners",
    "Docker and Kubernetes in Practice",
    "Excel Formulas and Functions",
    "Digital Marketing Essentials",
    "Graphic Design with Inkscape",
    "Machine Learning A to Z",
    "React Hooks in Depth",
    "Git and GitHub for Teams",
    "Project Management Fundamentals",
    "Ethical Hacking Basics",
    "Photography for Everyone",
    "Public Speaking Made Simple",
    "Rust Programming Step by Step",
    "Flutter Mobile Apps",
    "Network Engineering Primer",
    "Personal Finance Basics",
    "Unity Game Development",
    "Statistics for Data Science",
    "Bash Scripting Workshop",
    "AWS Cloud Practitioner",
    "Writing Clean Code",
    "UX Research Methods",
    "Go Concurrency Patterns",
    "Spring Boot Microservices",
    "Video Editing with Kdenlive",
    "Blender 3D Modeling",
)


def slug_of(title):
    kept = "".join(c.lower() if c.isalnum() else "-" for c in title)
    return "-".join(part for part in kept.split("-") if part)


class Course:
    def __init__(self, number):
        base = _TITLES[number % len(_TITLES)]
        volume = number // len(_TITLES)
        self.number = number
        self.title = base if volume == 0 else "%s, Volume %d" % (base, volume + 1)
        self.slug = slug_of(self.title)
        initials = "".join(word[0] for word in self.slug.split("-")).upper()
        self.code = "%s%02dFREE" % (initials, number % 100)

    def coupon_link(self, www=True):
        host = ("www." if www else "") + PLATFORM_DOMAIN
        return "https://%s/course/%s/?couponCode=%s" % (host, self.slug, self.code)

    def course_link(self, www=True):
        host = ("www." if www else "") + PLATFORM_DOMAIN
        return "https://%s/course/%s/" % (host, self.slug)


def decoy_coupon(name):
    """A coupon link that appears only where the program must not look."""
    return "https://www.%s/course/%s/?couponCode=NOTTHISONE" % (PLATFORM_DOMAIN, name)
