#include <cstring>
#include <limits>
#include <stdexcept>

#include "html/tokenizer.h"
#include "html/tree.h"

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

// Open elements are counted per bucket of names, so that an end tag with no open element of its
// name is passed over without searching the stack; otherwise a deep page full of stray end tags
// would take quadratic time. Equal names share a bucket; unequal ones rarely do.
constexpr std::size_t kNameBuckets = 1024;

std::size_t bucket_of(std::string_view name) {
  return (name.size() * 131 + static_cast<unsigned char>(name.front()) * 31 +
          static_cast<unsigned char>(name.back())) %
         kNameBuckets;
}

}  // namespace

// Builds a Document from the tokenizer's tags. A class rather than a function so that Element
// and Document can let it alone write their members.
class TreeBuilder {
 public:
  static Document build(std::string_view html);

 private:
  explicit TreeBuilder(Document& doc) : doc_(doc), open_per_bucket_(kNameBuckets) {}

  void start(const Tag& tag);
  void end(std::string_view name);
  void close_innermost();
  void finish();

  // A decoded value is copied into Document::decoded_values_, which may still move while the
  // tree grows; the attribute gets its view in finish().
  struct DecodedValue {
    std::size_t attribute;
    std::size_t offset;
    std::size_t size;
  };

  Document& doc_;
  // Indices of the open elements, outermost first.
  std::vector<std::uint32_t> open_;
  std::vector<std::uint32_t> open_per_bucket_;
  std::vector<DecodedValue> decoded_;
};

Document TreeBuilder::build(std::string_view html) {
  // Element counts and indices are 32 bits wide, and every element takes at least 3 bytes.
  if (html.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("zab::html::parse: page of 4 GiB or more");
  }
  Document doc;
  doc.text_ = std::make_unique_for_overwrite<char[]>(html.size());
  if (!html.empty()) std::memcpy(doc.text_.get(), html.data(), html.size());
  TreeBuilder builder(doc);
  Tokenizer tokenizer(std::span<char>(doc.text_.get(), html.size()));
  Tag tag;
  while (tokenizer.next(tag)) {
    if (tag.kind == Tag::Kind::kStart) {
      builder.start(tag);
    } else {
      builder.end(tag.name);
    }
  }
  builder.finish();
  return doc;
}

void TreeBuilder::start(const Tag& tag) {
  const auto index = static_cast<std::uint32_t>(doc_.elements_.size());
  Element& element = doc_.elements_.emplace_back();
  element.tag_ = tag.name;
  element.attribute_count_ = static_cast<std::uint32_t>(tag.attributes.size());
  for (const TagAttribute& attribute : tag.attributes) {
    if (attribute.decoded) {
      decoded_.push_back({doc_.attributes_.size(), doc_.decoded_values_.size(),
                          attribute.value.size()});
      doc_.decoded_values_.insert(doc_.decoded_values_.end(), attribute.value.begin(),
                                  attribute.value.end());
      doc_.attributes_.push_back({attribute.name, {}});
    } else {
      doc_.attributes_.push_back({attribute.name, attribute.value});
    }
  }
  if (tag.self_closing || is_void_element(tag.name)) return;
  open_.push_back(index);
  ++open_per_bucket_[bucket_of(tag.name)];
}

void TreeBuilder::end(std::string_view name) {
  if (open_.empty()) return;
  if (doc_.elements_[open_.back()].tag_ != name) {
    if (open_per_bucket_[bucket_of(name)] == 0) return;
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
  --open_per_bucket_[bucket_of(element.tag_)];
}

void TreeBuilder::finish() {
  while (!open_.empty()) close_innermost();
  for (const DecodedValue& value : decoded_) {
    doc_.attributes_[value.attribute].value =
        std::string_view(doc_.decoded_values_.data() + value.offset, value.size);
  }
  // Each element's attributes follow the previous element's in Document::attributes_.
  const Attribute* next = doc_.attributes_.data();
  for (Element& element : doc_.elements_) {
    element.attributes_ = next;
    next += element.attribute_count_;
  }
}

Document parse(std::string_view html) { return TreeBuilder::build(html); }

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
