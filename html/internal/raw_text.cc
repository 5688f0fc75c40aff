#include "html/internal/raw_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "html/internal/byte_scan.h"
#include "text/ascii.h"

namespace zab::html {

namespace {

bool ends_tag_name(char c) { return ascii::is_html_space(c) || c == '/' || c == '>'; }

// Whether [p, end) starts with `name` in any case, followed by a byte that ends a tag name.
// REQUIRES: `name` is in lower case.
bool starts_with_name(const char* p, const char* end, std::string_view name) {
  if (static_cast<std::size_t>(end - p) <= name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii::to_lower(p[i]) != name[i]) return false;
  }
  return ends_tag_name(p[name.size()]);
}

// Whether the "<" at p begins the end tag of the element `name`.
bool is_end_tag_of(const char* p, const char* end, std::string_view name) {
  return end - p > 2 && p[1] == '/' && starts_with_name(p + 2, end, name);
}

}  // namespace

const char* comment_end(const char* p, const char* end) {
  if (starts_with(p, end, ">")) return p + 1;
  if (starts_with(p, end, "->")) return p + 2;
  while ((p = find(p, end, '-')) != nullptr) {
    if (!starts_with(p, end, "--")) {
      ++p;
      continue;
    }
    while (p < end && *p == '-') ++p;
    if (starts_with(p, end, ">")) return p + 1;
    if (starts_with(p, end, "!>")) return p + 2;
  }
  return end;
}

const char* raw_text_end(const char* p, const char* end, std::string_view element) {
  for (; (p = find(p, end, '<')) != nullptr; ++p) {
    if (is_end_tag_of(p, end, element)) return p;
  }
  return end;
}

const char* script_text_end(const char* p, const char* end) {
  // The script data states of HTML5, reduced to what decides where the script ends.
  enum class State { kText, kInComment, kInNestedScript };
  State state = State::kText;
  int dashes = 0;  // "-" bytes just before, up to 2.
  while (p < end) {
    if (state == State::kText) {
      p = find(p, end, '<');
      if (p == nullptr) return end;
      if (is_end_tag_of(p, end, "script")) return p;
      if (starts_with(p, end, "<!--")) {
        state = State::kInComment;
        dashes = 2;  // So that "<!-->" ends the comment at once.
        p += 4;
      } else {
        ++p;
      }
      continue;
    }
    const char c = *p;
    if (c == '-') {
      dashes = std::min(dashes + 1, 2);
      ++p;
      continue;
    }
    if (c == '>' && dashes == 2) {
      state = State::kText;
      ++p;
      continue;
    }
    dashes = 0;
    if (c == '<' && state == State::kInComment) {
      if (is_end_tag_of(p, end, "script")) return p;
      if (starts_with_name(p + 1, end, "script")) {
        state = State::kInNestedScript;
        p += 8;  // "<script" and the byte after it.
        continue;
      }
    } else if (c == '<' && is_end_tag_of(p, end, "script")) {
      state = State::kInComment;
      p += 9;  // "</script" and the byte after it.
      continue;
    }
    ++p;
  }
  return end;
}

}  // namespace zab::html
