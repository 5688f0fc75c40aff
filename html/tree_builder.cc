#include "html/tree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "html/tokenizer.h"

namespace zab::html {

namespace {

// The HTML5 void elements, and the obsolete ones that browsers never let hold anything either
// (image is read as img). menuitem is left out: it held content again once it became obsolete.
bool is_void_element(std::string_view name) {
  switch (name.size()) {
    case 2:
      return name == "br" || name == "hr";
    case 3:
      return name == "img" || name == "col" || name == "wbr";
    case 4:
      return name == "meta" || name == "link" || name == "area" || name == "base";
    case 5:
      return name == "input" || name == "param" || name == "track" || name == "embed" ||
             name == "frame" || name == "image";
    case 6:
      return name == "source" || name == "keygen";
    case 7:
      return name == "bgsound" || name == "command";
    case 8:
      return name == "basefont";
    default:
      return false;
  }
}

std::size_t count(std::string_view text, char c) {
  std::size_t n = 0;
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p))));
       ++p) {
    ++n;
  }
  return n;
}

}  // namespace

// Builds a Document from the tokenizer's tags. A class rather than a function so that Element
// and Document can let it alone write their members.
class TreeBuilder {
 public:
  // `owned_page`, when set, holds `html` and passes to the Document.
  static Document build(std::string_view html, std::unique_ptr<std::string> owned_page);

 private:
  explicit TreeBuilder(Document& doc) : doc_(doc) {}

  void start(const Tag& tag);
  void end(std::string_view name);
  void close_innermost();
  void finish();
  // A copy of `text` that lives as long as the Document.
  std::string_view keep(std::string_view text);

  Document& doc_;
  // Indices of the open elements, outermost first.
  std::vector<std::uint32_t> open_;
  // How many elements of each name are open, so that an end tag with none open is passed over
  // without searching the stack: otherwise a deep page full of stray end tags would take
  // quadratic time.
  std::unordered_map<std::string_view, std::uint32_t> open_per_name_;
  // Free room in the last block of Document::changed_text_.
  char* free_ = nullptr;
  std::size_t free_size_ = 0;
};

Document TreeBuilder::build(std::string_view html, std::unique_ptr<std::string> owned_page) {
  // Element counts and indices are 32 bits wide.
  if (html.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("zab::html::parse: page of 4 GiB or more");
  }
  Document doc;
  // Every element needs a "<", so reserving that many means the elements are never copied as
  // the vector grows; the part left unused is address space more than memory. Attributes mostly
  // come with "=".
  doc.elements_.reserve(count(html, '<'));
  doc.attributes_.reserve(count(html, '='));
  TreeBuilder builder(doc);
  Tokenizer tokenizer(html);
  Tag tag;
  while (tokenizer.next(tag)) {
    if (tag.kind == Tag::Kind::kStart) {
      builder.start(tag);
    } else {
      builder.end(tag.name);
    }
  }
  builder.finish();
  doc.owned_page_ = std::move(owned_page);
  return doc;
}

void TreeBuilder::start(const Tag& tag) {
  const auto index = static_cast<std::uint32_t>(doc_.elements_.size());
  Element& element = doc_.elements_.emplace_back();
  element.tag_ = tag.name_changed ? keep(tag.name) : tag.name;
  element.attribute_count_ = static_cast<std::uint32_t>(tag.attributes.size());
  for (const TagAttribute& attribute : tag.attributes) {
    doc_.attributes_.push_back({attribute.name_changed ? keep(attribute.name) : attribute.name,
                                attribute.value_changed ? keep(attribute.value) : attribute.value});
  }
  if (tag.self_closing || is_void_element(tag.name)) return;
  open_.push_back(index);
  ++open_per_name_[element.tag_];
}

void TreeBuilder::end(std::string_view name) {
  if (open_.empty()) return;
  if (doc_.elements_[open_.back()].tag_ != name) {
    const auto open = open_per_name_.find(name);
    if (open == open_per_name_.end() || open->second == 0) return;
    std::size_t match = open_.size() - 1;
    while (match > 0 && doc_.elements_[open_[match - 1]].tag_ != name) --match;
    if (match == 0) return;
    // Everything opened inside the match closes with it.
    while (open_.size() > match) close_innermost();
  }
  close_innermost();
}

void TreeBuilder::close_innermost() {
  const std::uint32_t index = open_.back();
  open_.pop_back();
  Element& element = doc_.elements_[index];
  element.descendant_count_ = static_cast<std::uint32_t>(doc_.elements_.size() - index - 1);
  --open_per_name_[element.tag_];
}

void TreeBuilder::finish() {
  while (!open_.empty()) close_innermost();
  // Each element's attributes follow the previous element's in Document::attributes_.
  const Attribute* next = doc_.attributes_.data();
  for (Element& element : doc_.elements_) {
    element.attributes_ = next;
    next += element.attribute_count_;
  }
}

std::string_view TreeBuilder::keep(std::string_view text) {
  // Blocks rather than one growing buffer, so that what was kept never moves.
  constexpr std::size_t kBlockSize = 16 * 1024;
  if (text.empty()) return {};
  if (text.size() > free_size_) {
    const std::size_t size = std::max(kBlockSize, text.size());
    free_ = doc_.changed_text_.emplace_back(std::make_unique_for_overwrite<char[]>(size)).get();
    free_size_ = size;
  }
  std::memcpy(free_, text.data(), text.size());
  const std::string_view kept(free_, text.size());
  free_ += text.size();
  free_size_ -= text.size();
  return kept;
}

Document parse(std::string_view html) { return TreeBuilder::build(html, nullptr); }

Document parse(std::string&& html) {
  auto page = std::make_unique<std::string>(std::move(html));
  const std::string_view text = *page;
  return TreeBuilder::build(text, std::move(page));
}

Document parse(const char* html) { return parse(std::string_view(html == nullptr ? "" : html)); }

std::string debug_string(const Document& doc) {
  const std::span<const Element> elements = doc.elements();
  std::string out;
  // Indices of the elements whose end tag is still to be written, outermost first.
  std::vector<std::size_t> open;
  const auto close_ended_before = [&](std::size_t index) {
    while (!open.empty() && open.back() + elements[open.back()].descendant_count() < index) {
      out.append("</").append(elements[open.back()].tag()).append(">");
      open.pop_back();
    }
  };
  for (std::size_t i = 0; i < elements.size(); ++i) {
    close_ended_before(i);
    out.append("<").append(elements[i].tag());
    for (const Attribute& attribute : elements[i].attributes()) {
      out.append(" ").append(attribute.name).append("=\"").append(attribute.value).append("\"");
    }
    out.append(">");
    open.push_back(i);
  }
  close_ended_before(elements.size());
  return out;
}

}  // namespace zab::html
