/*
 * Rebuilds markup from the document's flat element list in one forward pass, with a stack of open
 * elements in place of recursion.
 */
#include "tests/support/html_debug.h"

#include <cstddef>
#include <span>
#include <vector>

namespace zab::testing {

std::string debug_string(const html::Document& doc) {
  const std::span<const html::Element> elements = doc.elements();
  std::string out;
  // Indices of the elements whose end tag is still to be written, outermost first.
  std::vector<std::size_t> open;
  const auto close_ended_before = [&](std::size_t index) {
    // An element's descendants directly follow it, so one at index 2 with 3 descendants reaches to
    // index 5 and is closed before index 6.
    while (!open.empty() && open.back() + elements[open.back()].descendant_count() < index) {
      out.append("</").append(elements[open.back()].tag()).append(">");
      open.pop_back();
    }
  };
  for (std::size_t i = 0; i < elements.size(); ++i) {
    close_ended_before(i);
    out.append("<").append(elements[i].tag());
    for (const html::Attribute& attribute : elements[i].attributes()) {
      out.append(" ").append(attribute.name).append("=\"").append(attribute.value).append("\"");
    }
    out.append(">");
    open.push_back(i);
  }
  close_ended_before(elements.size());
  return out;
}

}  // namespace zab::testing
