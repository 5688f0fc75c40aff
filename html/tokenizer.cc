#include "html/tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "html/internal/byte_scan.h"
#include "html/internal/char_references.h"
#include "html/internal/raw_text.h"
#include "text/ascii.h"

namespace zab::html {

namespace {

// Byte classes, so that each scanning loop tests one table entry per byte.
enum : std::uint8_t {
  // ASCII whitespace. CR counts too: the HTML5 input stream turns CR LF and CR into LF first.
  kSpace = 1 << 0,
  kTagNameEnd = 1 << 1,        // whitespace, "/", ">"
  kAttributeNameEnd = 1 << 2,  // whitespace, "/", ">", "="
  kUnquotedValueEnd = 1 << 3,  // whitespace, ">"
  kNeedsDecoding = 1 << 4,     // "&", NUL, CR
  kUpper = 1 << 5,
  kAlpha = 1 << 6,
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t c = 0; c < classes.size(); ++c) {
    if (ascii::is_html_space(static_cast<char>(c))) {
      classes[c] |= kSpace | kTagNameEnd | kAttributeNameEnd | kUnquotedValueEnd;
    }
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

// Past this many attributes on one tag, duplicates are found by a hash index instead of by
// pairs, a batch at a time.
constexpr std::size_t kFewAttributes = 16;

bool is(char c, std::uint8_t byte_class) {
  return (kByteClasses[static_cast<unsigned char>(c)] & byte_class) != 0;
}

void append_lower(std::string_view name, std::string& out) {
  for (const char c : name) out += ascii::to_lower(c);
}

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

}  // namespace

Tokenizer::Tokenizer(std::string_view page, std::string& kept)
    : page_(page), kept_(&kept), pos_(page.data()), end_(page.data() + page.size()) {}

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
  if (tag.name_changed) {
    lower_name_.clear();
    append_lower(tag.name, lower_name_);
    tag.name = lower_name_;
  }
  tag.self_closing = false;
  tag.first_attribute = static_cast<std::uint32_t>(attributes_.size());
  tag.attribute_count = 0;
  const std::size_t kept_before = kept_->size();
  const bool complete = read_attributes(tag);
  if (complete && attributes_.size() > tag.first_attribute + tag.attribute_count) {
    resolve_batch(tag);
  }
  attribute_index_.clear();
  if (!complete) {
    // A tag cut off by the end of the input leaves nothing behind.
    attributes_.truncate(tag.first_attribute);
    kept_->resize(kept_before);
    tag.attribute_count = 0;
    pos_ = end_;
    return false;
  }
  decode_values(tag);
  if (tag.kind == Tag::Kind::kStart && !tag.self_closing) {
    raw_text_element_ = raw_text_element(tag.name);
  }
  return true;
}

bool Tokenizer::read_attributes(Tag& tag) {
  const bool keep = tag.kind == Tag::Kind::kStart;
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
    const char* const name_begin = pos_;
    bool upper = false;
    pos_ = scan_name(pos_ + 1, end_, kAttributeNameEnd, upper);
    upper = upper || is(*name_begin, kUpper);
    const std::string_view name(name_begin, static_cast<std::size_t>(pos_ - name_begin));
    pos_ = skip_spaces(pos_, end_);
    std::string_view value(pos_, 0);
    if (pos_ < end_ && *pos_ == '=') {
      pos_ = skip_spaces(pos_ + 1, end_);
      if (pos_ == end_) return false;
      const char quote = *pos_;
      if (quote == '"' || quote == '\'') {
        const char* const value_begin = pos_ + 1;
        const char* const close = find(value_begin, end_, quote);
        if (close == nullptr) return false;
        value = std::string_view(value_begin, static_cast<std::size_t>(close - value_begin));
        pos_ = close + 1;
      } else if (quote != '>') {  // Before ">" the value is empty.
        const char* const value_begin = pos_;
        while (pos_ < end_ && !is(*pos_, kUnquotedValueEnd)) ++pos_;
        value = std::string_view(value_begin, static_cast<std::size_t>(pos_ - value_begin));
      }
    }
    if (keep) add_attribute(tag, name, upper, value);
  }
}

void Tokenizer::add_attribute(Tag& tag, std::string_view name, bool upper,
                              std::string_view raw_value) {
  const std::size_t kept_before = kept_->size();
  TextRef name_ref = page_ref(name, page_);
  if (upper) {
    append_lower(name, *kept_);
    name_ref = kept_ref(kept_before, page_, *kept_);
  }
  // Values are decoded once the tag is complete, and only those kept: until then each is the
  // raw text in the page.
  const TextRef value_ref = page_ref(raw_value, page_);
  if (tag.attribute_count >= kFewAttributes) {
    add_to_batch(tag, {name_ref, value_ref}, kept_before);
    return;
  }
  const std::string_view lower = text(name_ref);
  for (std::uint32_t i = tag.first_attribute; i < tag.first_attribute + tag.attribute_count; ++i) {
    if (text(attributes_[i].name) == lower) {
      attributes_[i].value = value_ref;
      kept_->resize(kept_before);  // The earlier one keeps its own copy of the name.
      return;
    }
  }
  attributes_.push_back({name_ref, value_ref});
  ++tag.attribute_count;
}

void Tokenizer::add_to_batch(Tag& tag, const TagAttribute& attribute, std::size_t kept_before) {
  if (attributes_.size() == tag.first_attribute + tag.attribute_count) {
    batch_kept_begin_ = kept_before;
  }
  attributes_.push_back(attribute);
  if (attributes_.size() - (tag.first_attribute + tag.attribute_count) == kBatch) {
    resolve_batch(tag);
  }
}

void Tokenizer::resolve_batch(Tag& tag) {
  const std::uint32_t first = tag.first_attribute;
  const auto name_of = [this, first](std::uint32_t number) {
    return text(attributes_[first + number].name);
  };
  if (attribute_index_.empty()) {
    for (std::uint32_t i = 0; i < tag.attribute_count; ++i) {
      attribute_index_.find_or_add(name_of(i), NameIndex::hash_of(name_of(i)), name_of);
    }
  }
  const std::size_t begin = first + tag.attribute_count;
  const std::size_t end = attributes_.size();
  std::array<std::uint32_t, kBatch> hashes;
  for (std::size_t i = begin; i < end; ++i) {
    hashes[i - begin] = NameIndex::hash_of(text(attributes_[i].name));
  }
  attribute_index_.warm(std::span(hashes.data(), end - begin));
  // The batch's names that were lowered lie in the kept text in the batch's order; those of
  // the duplicates are dropped from it as the others move up.
  std::size_t kept_end = batch_kept_begin_;
  for (std::size_t i = begin; i < end; ++i) {
    TagAttribute attribute = attributes_[i];
    const std::uint32_t earlier =
        attribute_index_.find_or_add(text(attribute.name), hashes[i - begin], name_of);
    if (earlier != tag.attribute_count) {
      attributes_[first + earlier].value = attribute.value;
      continue;
    }
    if (attribute.name.begin >= page_.size()) {
      const std::size_t from = attribute.name.begin - page_.size();
      std::memmove(kept_->data() + kept_end, kept_->data() + from, attribute.name.size);
      attribute.name.begin = static_cast<std::uint32_t>(page_.size() + kept_end);
      kept_end += attribute.name.size;
    }
    attributes_[first + tag.attribute_count] = attribute;
    ++tag.attribute_count;
  }
  attributes_.truncate(first + tag.attribute_count);
  kept_->resize(kept_end);
}

void Tokenizer::decode_values(const Tag& tag) {
  for (std::uint32_t i = tag.first_attribute; i < tag.first_attribute + tag.attribute_count; ++i) {
    TagAttribute& attribute = attributes_[i];
    const std::string_view raw = text(attribute.value);
    if (!needs_decoding(raw)) continue;
    const std::size_t kept_before = kept_->size();
    append_decoded_attribute_value(raw, *kept_);
    attribute.value = kept_ref(kept_before, page_, *kept_);
  }
}

void Tokenizer::skip_past(char c) {
  const char* const found = find(pos_, end_, c);
  pos_ = found == nullptr ? end_ : found + 1;
}

}  // namespace zab::html
