// Regular-expression searches over page text, on RE2.
//
// Patterns are compiled with RE2's defaults: UTF-8, case-sensitive, leftmost match with greedy
// quantifiers (the answers a backtracking engine gives), "." matching every character but a line
// feed (a carriage return included). Searches run in time linear in the text.
//
//   const zab::regex::Pattern offer = zab::regex::compile("(/offer*.*)(\")");
//   std::vector<std::string> paths = zab::regex::find_all_groups(offer, page);
#ifndef ZAB_REGEX_REGEX_H_
#define ZAB_REGEX_REGEX_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace zab::regex {

// A compiled pattern. Immutable once compiled, so one may be shared by threads.
using Pattern = std::shared_ptr<const re2::RE2>;

// compile()
//
// Compiles `pattern`. Throws std::invalid_argument naming the pattern and RE2's error when it does
// not compile, and when it has no capturing group (every search here reports group 1).
[[nodiscard]] Pattern compile(const std::string& pattern);

// find_all_groups()
//
// Group 1 of every non-overlapping match, scanning `text` from its start; after an empty match
// the scan moves on by one character. An unmatched group gives the empty text.
[[nodiscard]] std::vector<std::string> find_all_groups(const Pattern& pattern,
                                                       std::string_view text);

// find_first_group()
//
// Group 1 of the leftmost match in `text`, or nothing when the pattern does not match.
[[nodiscard]] std::optional<std::string> find_first_group(const Pattern& pattern,
                                                          std::string_view text);

}  // namespace zab::regex

#endif  // ZAB_REGEX_REGEX_H_
