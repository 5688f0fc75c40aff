#include "html/tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "html/char_references.h"
#include "html/raw_text.h"

namespace zab::html {

namespace {

// Byte classes, so that each scanning loop tests one table entry per byte.
enum : std::uint8_t {
  // ASCII whitespace. CR counts too: the HTML5 input stream turns CR LF and CR into LF first.
  kSpace = 1 << 0,
  kTagNameEnd = 1 << 1,       // whitespace, "/", ">"
  kAttributeNameEnd = 1 << 2,  // whitespace, "/", ">", "="
  kUnquotedValueEnd = 1 << 3,  // whitespace, ">"
  kNeedsDecoding = 1 << 4,     // "&", NUL, CR
  kUpper = 1 << 5,
  kAlpha = 1 << 6,
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (const unsigned char c : {'\t', '\n', '\f', '\r', ' '}) {
    classes[c] |= kSpace | kTagNameEnd | kAttributeNameEnd | kUnquotedValueEnd;
  }
  classes['/'] |= kTagNameEnd | kAttributeNameEnd;
  classes['>'] |= kTagNameEnd | kAttributeNameEnd | kUnquotedValueEnd;
  classes['='] |= kAttributeNameEnd;
  for (const unsigned char c : {'&', '\0', '\r'}) classes[c] |= kNeedsDecoding;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= kUpper | kAlpha;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= kAlpha;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = make_byte_classes();

// Past this many attributes on one tag, duplicates are found by sorting instead of by pairs.
constexpr std::size_t kFewAttributes = 16;

bool is(char c, std::uint8_t byte_class) {
  return (kByteClasses[static_cast<unsigned char>(c)] & byte_class) != 0;
}

char to_lower(char c) { return is(c, kUpper) ? static_cast<char>(c + ('a' - 'A')) : c; }

// Scans a name from p up to the first byte of `stop`; returns where it stopped, and notes
// in `upper` whether the name needs lower-casing.
const char* scan_name(const char* p, const char* end, std::uint8_t stop, bool& upper) {
  std::uint8_t seen = 0;
  for (; p < end && !is(*p, stop); ++p) seen |= kByteClasses[static_cast<unsigned char>(*p)];
  upper = (seen & kUpper) != 0;
  return p;
}

const char* skip_spaces(const char* p, const char* end) {
  while (p < end && is(*p, kSpace)) ++p;
  return p;
}

bool needs_decoding(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) { return is(c, kNeedsDecoding); });
}

// The name of `name`'s element if it holds only text, else the empty text. The result is
// static, so it outlives the tag that was read.
std::string_view raw_text_element(std::string_view name) {
  // Only these two: every other element, textarea and title included, holds markup, so a link
  // inside one is found like any other.
  static constexpr std::string_view kNames[] = {"script", "style"};
  const auto* found = std::find(std::begin(kNames), std::end(kNames), name);
  return found == std::end(kNames) ? std::string_view() : *found;
}

bool starts_with(const char* p, const char* end, std::string_view text) {
  return static_cast<std::size_t>(end - p) >= text.size() &&
         std::memcmp(p, text.data(), text.size()) == 0;
}

const char* find(const char* p, const char* end, char c) {
  // Tags and values are mostly a few bytes apart, where a call of memchr costs more than a look
  // at each byte.
  for (const char* near_end = p + std::min<std::ptrdiff_t>(end - p, 16); p < near_end; ++p) {
    if (*p == c) return p;
  }
  return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

}  // namespace

Tokenizer::Tokenizer(std::string_view page)
    : pos_(page.data()), end_(page.data() + page.size()) {}

bool Tokenizer::next(Tag& tag) {
  if (!raw_text_element_.empty()) {
    pos_ = raw_text_element_ == "script" ? script_text_end(pos_, end_)
                                         : raw_text_end(pos_, end_, raw_text_element_);
    raw_text_element_ = {};
  }
  while (pos_ < end_) {
    const char* const open = find(pos_, end_, '<');
    if (open == nullptr) break;
    pos_ = open + 1;
    if (pos_ == end_) break;
    if (is(*pos_, kAlpha)) {
      tag.kind = Tag::Kind::kStart;
      return read_tag(tag);
    }
    if (*pos_ == '/') {
      ++pos_;
      if (pos_ == end_) break;
      if (is(*pos_, kAlpha)) {
        tag.kind = Tag::Kind::kEnd;
        return read_tag(tag);
      }
      if (*pos_ == '>') {  // "</>" is dropped without a trace.
        ++pos_;
      } else {
        skip_past('>');  // "</ x>", "</1>" and the like are bogus comments.
      }
    } else if (*pos_ == '!') {
      ++pos_;
      if (starts_with(pos_, end_, "--")) {
        pos_ = comment_end(pos_ + 2, end_);
      } else {
        skip_past('>');  // <!DOCTYPE ...>, <![CDATA[ ...> and other bogus comments.
      }
    } else if (*pos_ == '?') {
      skip_past('>');
    }
    // Any other byte after "<" makes the "<" text; the byte is read again as text.
  }
  pos_ = end_;
  return false;
}

bool Tokenizer::read_tag(Tag& tag) {
  const char* const name = pos_;
  pos_ = scan_name(pos_, end_, kTagNameEnd, tag.name_changed);
  tag.name = std::string_view(name, static_cast<std::size_t>(pos_ - name));
  tag.self_closing = false;
  tag.attributes.clear();
  if (!read_attributes(tag)) {
    pos_ = end_;
    return false;
  }
  if (tag.kind == Tag::Kind::kEnd) tag.attributes.clear();
  rewrite_changed(tag);
  if (tag.kind == Tag::Kind::kStart && !tag.self_closing) {
    raw_text_element_ = raw_text_element(tag.name);
  }
  return true;
}

bool Tokenizer::read_attributes(Tag& tag) {
  for (;;) {
    pos_ = skip_spaces(pos_, end_);
    if (pos_ == end_) return false;
    if (*pos_ == '>') {
      ++pos_;
      return true;
    }
    if (*pos_ == '/') {
      ++pos_;
      if (pos_ < end_ && *pos_ == '>') {
        ++pos_;
        tag.self_closing = true;
        return true;
      }
      continue;  // A "/" not before ">" is passed over.
    }
    // The first byte of a name may be "=", which ends the name anywhere else.
    const char* const name = pos_;
    TagAttribute& attribute = tag.attributes.emplace_back();
    pos_ = scan_name(pos_ + 1, end_, kAttributeNameEnd, attribute.name_changed);
    attribute.name_changed = attribute.name_changed || is(*name, kUpper);
    attribute.name = std::string_view(name, static_cast<std::size_t>(pos_ - name));
    pos_ = skip_spaces(pos_, end_);
    if (pos_ == end_ || *pos_ != '=') continue;
    pos_ = skip_spaces(pos_ + 1, end_);
    if (pos_ == end_) return false;
    const char quote = *pos_;
    if (quote == '"' || quote == '\'') {
      const char* const value = pos_ + 1;
      const char* const close = find(value, end_, quote);
      if (close == nullptr) return false;
      attribute.value = std::string_view(value, static_cast<std::size_t>(close - value));
      pos_ = close + 1;
    } else if (quote != '>') {  // Before ">" the value is empty.
      const char* const value = pos_;
      while (pos_ < end_ && !is(*pos_, kUnquotedValueEnd)) ++pos_;
      attribute.value = std::string_view(value, static_cast<std::size_t>(pos_ - value));
    }
    attribute.value_changed = needs_decoding(attribute.value);
  }
}

void Tokenizer::keep_last_values(std::vector<TagAttribute>& attributes) {
  const std::size_t count = attributes.size();
  if (count < 2) return;
  if (count <= kFewAttributes) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t j = 0;
      while (j < kept && attributes[j].name != attributes[i].name) ++j;
      if (j < kept) {
        attributes[j].value = attributes[i].value;
        attributes[j].value_changed = attributes[i].value_changed;
      } else {
        attributes[kept++] = attributes[i];
      }
    }
    attributes.resize(kept);
    return;
  }
  // A tag with thousands of attributes must not take quadratic time.
  sort_scratch_.resize(count);
  std::iota(sort_scratch_.begin(), sort_scratch_.end(), 0u);
  std::stable_sort(sort_scratch_.begin(), sort_scratch_.end(),
                   [&](std::uint32_t a, std::uint32_t b) {
                     return attributes[a].name < attributes[b].name;
                   });
  for (std::size_t run = 0; run < count;) {
    std::size_t run_end = run + 1;
    const std::string_view name = attributes[sort_scratch_[run]].name;
    while (run_end < count && attributes[sort_scratch_[run_end]].name == name) ++run_end;
    TagAttribute& first = attributes[sort_scratch_[run]];
    const TagAttribute& last = attributes[sort_scratch_[run_end - 1]];
    first.value = last.value;
    first.value_changed = last.value_changed;
    // Names are never empty, so an empty one marks a duplicate to drop.
    for (std::size_t i = run + 1; i < run_end; ++i) attributes[sort_scratch_[i]].name = {};
    run = run_end;
  }
  std::erase_if(attributes, [](const TagAttribute& attribute) { return attribute.name.empty(); });
}

void Tokenizer::rewrite_changed(Tag& tag) {
  std::size_t size = tag.name_changed ? tag.name.size() : 0;
  for (const TagAttribute& attribute : tag.attributes) {
    if (attribute.name_changed) size += attribute.name.size();
    if (attribute.value_changed) size += 3 * attribute.value.size();
  }
  if (size == 0) {
    keep_last_values(tag.attributes);
    return;
  }
  changed_.clear();
  // No value decodes to more than three times its length (a NUL becomes the three bytes of
  // U+FFFD), so after this reservation the buffer never moves and every view into it stays
  // valid.
  changed_.reserve(size);
  const auto lower = [this](std::string_view& name) {
    const std::size_t begin = changed_.size();
    for (const char c : name) changed_ += to_lower(c);
    name = std::string_view(changed_).substr(begin);
  };
  if (tag.name_changed) lower(tag.name);
  for (TagAttribute& attribute : tag.attributes) {
    if (attribute.name_changed) lower(attribute.name);
  }
  // Duplicates are found among the lower-case names, and only the values kept are decoded.
  keep_last_values(tag.attributes);
  for (TagAttribute& attribute : tag.attributes) {
    if (!attribute.value_changed) continue;
    const std::size_t begin = changed_.size();
    append_decoded_attribute_value(attribute.value, changed_);
    attribute.value = std::string_view(changed_).substr(begin);
  }
}

void Tokenizer::skip_past(char c) {
  const char* const found = find(pos_, end_, c);
  pos_ = found == nullptr ? end_ : found + 1;
}

}  // namespace zab::html
