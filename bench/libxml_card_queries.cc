// libxml2's HTML parser with recovery on and every message and network access off: read from
// memory, walk, free the document.
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <optional>

#include "bench/card_queries.h"
#include "bench/class_lists.h"

namespace zab::bench {
namespace {

constexpr int kOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

std::string_view text_of(const xmlChar* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

std::optional<std::string_view> attribute(const xmlNode* node, std::string_view name) {
  for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
    if (text_of(attr->name) != name) continue;
    // The HTML parser stores a value as one text node, references already decoded.
    return attr->children == nullptr ? std::string_view() : text_of(attr->children->content);
  }
  return std::nullopt;
}

// The node after `node` in document order, without leaving `root`: the walk needs no stack.
const xmlNode* following(const xmlNode* node, const xmlNode* root) {
  if (node->children != nullptr) return node->children;
  for (; node != root; node = node->parent) {
    if (node->next != nullptr) return node->next;
  }
  return nullptr;
}

// As in the gumbo walk: the first element inside `root` (or `root` itself when `with_root`)
// for which `visit` returns true.
template <typename Visit>
const xmlNode* find_element(const xmlNode* root, bool with_root, Visit visit) {
  for (const xmlNode* node = with_root ? root : following(root, root); node != nullptr;
       node = following(node, root)) {
    if (node->type == XML_ELEMENT_NODE && visit(node)) return node;
  }
  return nullptr;
}

std::string link_in_box(const xmlNode* root, std::string_view box_classes) {
  const xmlNode* box = find_element(root, true, [&](const xmlNode* node) {
    if (text_of(node->name) != "div") return false;
    const std::optional<std::string_view> classes = attribute(node, "class");
    return classes && class_list_matches(*classes, box_classes);
  });
  if (box == nullptr) return {};
  const xmlNode* anchor =
      find_element(box, false, [](const xmlNode* node) { return text_of(node->name) == "a"; });
  if (anchor == nullptr) return {};
  return std::string(attribute(anchor, "href").value_or(""));
}

htmlDocPtr parse(std::string_view page) {
  return htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", kOptions);
}

}  // namespace

void init_libxml() { xmlInitParser(); }

std::size_t libxml_parse_only(std::string_view page) {
  htmlDocPtr doc = parse(page);
  const std::size_t found = doc == nullptr ? 0 : 1;
  xmlFreeDoc(doc);
  return found;
}

CardAnswers libxml_card_answers(std::string_view page) {
  htmlDocPtr doc = parse(page);
  CardAnswers answers;
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root != nullptr) {
    find_element(root, true, [&](const xmlNode* node) {
      const std::optional<std::string_view> classes = attribute(node, "class");
      if (classes && has_class(*classes, kCardHeaderClass) && attribute(node, "href")) {
        ++answers.card_headers;
      }
      return false;
    });
    answers.go_link = link_in_box(root, kCourseBoxClasses);
    answers.coupon_link = link_in_box(root, kCouponBoxClasses);
  }
  xmlFreeDoc(doc);
  return answers;
}

}  // namespace zab::bench
