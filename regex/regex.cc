#include "regex/regex.h"

#include <re2/re2.h>

#include <stdexcept>

namespace zab::regex {
namespace {

// Length of the UTF-8 sequence that starts with `lead`, so a scan never stops inside a character.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

Pattern compile(const std::string& pattern) {
  RE2::Options options;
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
    groups.emplace_back(match[1].data() == nullptr ? std::string()
                                                   : std::string(match[1].data(), match[1].size()));
    const std::size_t match_end =
        static_cast<std::size_t>(match[0].data() - text.data()) + match[0].size();
    if (match[0].empty()) {
      if (match_end >= text.size()) break;
      position = match_end + sequence_length(static_cast<unsigned char>(text[match_end]));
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
