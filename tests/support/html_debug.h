// The document tree as one line of markup, for tests and fuzzers to compare trees by.
#ifndef ZAB_TESTS_SUPPORT_HTML_DEBUG_H_
#define ZAB_TESTS_SUPPORT_HTML_DEBUG_H_

#include <string>

#include "html/tree.h"

namespace zab::testing {

// debug_string()
//
// The tree as one line of markup for tests: every element as
// <tag name="value" ...>...</tag>, void and self-closed ones too, values as they are (not
// escaped). Text and comments do not appear.
//
//   debug_string(html::parse("<P id=x>a<br>b"))  // "<p id=\"x\"><br></br></p>"
[[nodiscard]] std::string debug_string(const html::Document& doc);

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_HTML_DEBUG_H_
