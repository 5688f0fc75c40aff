/*
 * Runs RE2 searches and hands group 1 back as copied strings, so results do not depend on the
 * searched text staying alive. compile() refuses a pattern without a group, and both searches rely
 * on that when they read match[1]. Neither search changes the pattern.
 */
#include "regex/regex.h"

#include <re2/re2.h>

#include <stdexcept>

#include "text/utf8.h"

namespace zab::regex {
namespace {

// Past the character at the start of `text`, so that a scan never stops inside one; a byte that
// starts no well-formed character is passed on its own.
std::size_t character_length(std::string_view text) {
  const std::size_t length = utf8::next_code_point(text).length;
  return length == 0 ? 1 : length;
}

}  // namespace

Pattern compile(const std::string& pattern) {
  RE2::Options options;
  // A bad pattern is reported by the exception below, so RE2's own log line is turned off.
  options.set_log_errors(false);
  auto compiled = std::make_shared<const RE2>(pattern, options);
  if (!compiled->ok()) {
    throw std::invalid_argument("Cannot compile the pattern " + pattern + ": " + compiled->error());
  }
  if (compiled->NumberOfCapturingGroups() < 1) {
    throw std::invalid_argument("The pattern " + pattern + " has no capturing group");
  }
  return compiled;
}

std::vector<std::string> find_all_groups(const Pattern& pattern, std::string_view text) {
  std::vector<std::string> groups;
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match[2];
  std::size_t position = 0;
  while (position <= text.size() &&
         pattern->Match(input, position, text.size(), RE2::UNANCHORED, match, 2)) {
    // A null pointer marks a group that took no part in the match. It still adds an entry, so
    // there is one result for each match.
    groups.emplace_back(match[1].data() == nullptr ? std::string()
                                                   : std::string(match[1].data(), match[1].size()));
    const std::size_t match_end =
        static_cast<std::size_t>(match[0].data() - text.data()) + match[0].size();
    if (match[0].empty()) {
      if (match_end >= text.size()) break;
      // Without this step an empty match would be found at the same place forever. "(x*)" over
      // "axb" gives "", "x", "" and "", the last at the end of the text, where the loop breaks.
      position = match_end + character_length(text.substr(match_end));
    } else {
      position = match_end;
    }
  }
  return groups;
}

std::optional<std::string> find_first_group(const Pattern& pattern, std::string_view text) {
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece match[2];
  if (!pattern->Match(input, 0, text.size(), RE2::UNANCHORED, match, 2)) return std::nullopt;
  if (match[1].data() == nullptr) return std::string();
  return std::string(match[1].data(), match[1].size());
}

}  // namespace zab::regex
