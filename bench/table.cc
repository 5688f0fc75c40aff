/*
 * Collects rows as text and lays them out only in print(), which measures the columns over the
 * headers and all rows before writing anything, so a late wide cell still widens its whole column.
 */
#include "bench/table.h"

#include <algorithm>
#include <cstdio>

namespace zab::bench {

Table::Table(std::vector<std::string> headers) : headers_(std::move(headers)) {}

void Table::add_row(std::vector<std::string> cells) {
  // Short rows gain empty cells and extra cells are dropped, so print() can index widths by a
  // row's cells.
  cells.resize(headers_.size());
  rows_.push_back(std::move(cells));
}

void Table::add_rule() { rows_.emplace_back(); }

void Table::print(std::ostream& out) const {
  std::vector<std::size_t> widths;
  for (const std::string& header : headers_) widths.push_back(header.size());
  for (const std::vector<std::string>& row : rows_) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  const auto print_row = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // The widths cover every cell, so this unsigned subtraction cannot wrap.
      const std::string pad(widths[i] - cells[i].size(), ' ');
      out << (i == 0 ? "" : "  ") << (i == 0 ? cells[i] + pad : pad + cells[i]);
    }
    out << '\n';
  };
  std::size_t total = 0;
  for (const std::size_t width : widths) total += width + 2;
  // The last column has no gap after it: widths 5 and 3 give 12 - 2 = 10 dashes.
  const std::string rule(total - 2, '-');
  print_row(headers_);
  out << rule << '\n';
  for (const std::vector<std::string>& row : rows_) {
    if (row.empty()) {
      out << rule << '\n';
    } else {
      print_row(row);
    }
  }
}

std::string fixed(double value, int decimals) {
  char text[64];
  // Text beyond 63 characters is cut off.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string best_and_median(double best, double median, int decimals) {
  return fixed(best, decimals) + " (" + fixed(median, decimals) + ")";
}

}  // namespace zab::bench
