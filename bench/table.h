// A plain-text table, the form every benchmark prints its results in.
#ifndef ZAB_BENCH_TABLE_H_
#define ZAB_BENCH_TABLE_H_

#include <ostream>
#include <string>
#include <vector>

namespace zab::bench {

class Table {
 public:
  explicit Table(std::vector<std::string> headers);

  // A row of as many cells as there are headers; the first is a label, the rest numbers.
  void add_row(std::vector<std::string> cells);
  // A line across the table, between groups of rows.
  void add_rule();

  // Labels flush left, numbers flush right, so that digits line up.
  void print(std::ostream& out) const;

 private:
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;  // An empty row is a rule.
};

// `value` with `decimals` digits after the point.
[[nodiscard]] std::string fixed(double value, int decimals);

// "best (median)", the form every timing cell takes.
[[nodiscard]] std::string best_and_median(double best, double median, int decimals);

}  // namespace zab::bench

#endif  // ZAB_BENCH_TABLE_H_
