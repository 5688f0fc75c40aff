// gumbo, Google's HTML5 parser: parse with the default options, walk, destroy the output.
#include <gumbo.h>

#include <optional>
#include <vector>

#include "bench/card_queries.h"
#include "bench/class_lists.h"

namespace zab::bench {
namespace {

// The node must be an element or a template, since other types keep different data in the union
// `v`. An absent attribute gives nullopt, an empty one gives "". The view points into gumbo's tree
// and dies with it.
std::optional<std::string_view> attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
  if (found == nullptr) return std::nullopt;
  return std::string_view(found->value);
}

// The first element, in document order, inside `root` (and `root` itself when `with_root`) for
// which `visit` returns true; or, with a `visit` that never does, a walk over all of them.
template <typename Visit>
const GumboNode* find_element(const GumboNode* root, bool with_root, Visit visit) {
  // An explicit stack rather than recursion, so that deeply nested pages cannot exhaust the call
  // stack.
  std::vector<const GumboNode*> to_visit;
  const auto push_children = [&](const GumboNode* node) {
    const GumboVector& children = node->v.element.children;
    // Pushed last to first, so that children a, b are popped as a, then everything inside a, then
    // b: document order.
    for (unsigned i = children.length; i-- > 0;) {
      const auto* child = static_cast<const GumboNode*>(children.data[i]);
      if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) {
        to_visit.push_back(child);
      }
    }
  };
  if (with_root) {
    to_visit.push_back(root);
  } else {
    push_children(root);
  }
  while (!to_visit.empty()) {
    const GumboNode* node = to_visit.back();
    to_visit.pop_back();
    if (visit(node)) return node;
    push_children(node);
  }
  return nullptr;
}

// Only the first matching box counts: if it holds no link, the answer is empty even when a later
// box has one. "ui center aligned basic segment" does not pass for "ui segment", as "center"
// differs where "segment" is due.
std::string link_in_box(const GumboNode* root, std::string_view box_classes) {
  const GumboNode* box = find_element(root, true, [&](const GumboNode* node) {
    if (node->v.element.tag != GUMBO_TAG_DIV) return false;
    const std::optional<std::string_view> classes = attribute(node, "class");
    return classes && class_list_matches(*classes, box_classes);
  });
  if (box == nullptr) return {};
  const GumboNode* anchor = find_element(
      box, false, [](const GumboNode* node) { return node->v.element.tag == GUMBO_TAG_A; });
  if (anchor == nullptr) return {};
  // Copied into a string, because the caller destroys the tree before it returns the answers.
  return std::string(attribute(anchor, "href").value_or(""));
}

GumboOutput* parse(std::string_view page) {
  return gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
}

}  // namespace

std::size_t gumbo_parse_only(std::string_view page) {
  GumboOutput* output = parse(page);
  // Read before the tree is freed.
  const std::size_t children = output->document->v.document.children.length;
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return children;
}

CardAnswers gumbo_card_answers(std::string_view page) {
  GumboOutput* output = parse(page);
  CardAnswers answers;
  // The visitor returns false throughout, so the walk covers the whole tree and its result is not
  // needed.
  find_element(output->root, true, [&](const GumboNode* node) {
    const std::optional<std::string_view> classes = attribute(node, "class");
    // An empty href still counts, since only its presence is tested.
    if (classes && has_class(*classes, kCardHeaderClass) && attribute(node, "href")) {
      ++answers.card_headers;
    }
    return false;
  });
  answers.go_link = link_in_box(output->root, kCourseBoxClasses);
  answers.coupon_link = link_in_box(output->root, kCouponBoxClasses);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return answers;
}

}  // namespace zab::bench
