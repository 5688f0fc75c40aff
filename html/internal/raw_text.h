// Where the stretches of a page that hold no tags end: comments, and the text of script and
// style.
//
// Internal to the HTML parser; the tokenizer calls these between tags.
#ifndef ZAB_HTML_INTERNAL_RAW_TEXT_H_
#define ZAB_HTML_INTERNAL_RAW_TEXT_H_

#include <string_view>

namespace zab::html {

// comment_end()
//
// For a comment whose "<!--" ends just before `p`: where the text after the comment begins, or
// `end` if the input ends first. The comment ends at "-->" or "--!>" (more dashes allowed), and
// "<!-->" and "<!--->" are whole comments, as in HTML5.
const char* comment_end(const char* p, const char* end);

// raw_text_end()
//
// For the text of the element `element` (in lower case) starting at `p`: where its end tag's
// "<" is, or `end`. The end tag is "</" and the name in any case, then whitespace, "/" or ">".
const char* raw_text_end(const char* p, const char* end, std::string_view element);

// script_text_end()
//
// As raw_text_end() for a script, with the HTML5 rule for old pages that hide scripts in
// comments: after "<!--", a "<script" starts a stretch in which "</script>" ends only that
// stretch, not the element, up to the next "-->".
const char* script_text_end(const char* p, const char* end);

}  // namespace zab::html

#endif  // ZAB_HTML_INTERNAL_RAW_TEXT_H_
