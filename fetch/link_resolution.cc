// RFC 3986 reference resolution, written out because libcurl's URL API drops the base's path and
// query for a fragment-only reference.
#include "fetch/link_resolution.h"

#include <optional>

#include "fetch/link_text.h"
#include "text/ascii.h"

namespace zab::fetch {
namespace {

// The five parts of a reference (RFC 3986 section 3); an absent part differs from an empty one.
struct Parts {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

bool is_scheme_char(char c) { return ascii::is_alnum(c) || c == '+' || c == '-' || c == '.'; }

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), up to the ":".
std::optional<std::string_view> scheme_of(std::string_view link) {
  if (link.empty() || !ascii::is_alpha(link[0])) return std::nullopt;
  for (std::size_t i = 1; i < link.size(); ++i) {
    if (link[i] == ':') return link.substr(0, i);
    if (!is_scheme_char(link[i])) return std::nullopt;
  }
  return std::nullopt;
}

// Splits off the part that starts with `mark` at the end of `rest`.
std::optional<std::string_view> split_off(std::string_view& rest, char mark) {
  const std::size_t at = rest.find(mark);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view part = rest.substr(at + 1);
  rest = rest.substr(0, at);
  return part;
}

Parts parts_of(std::string_view link) {
  Parts parts;
  parts.scheme = scheme_of(link);
  std::string_view rest = parts.scheme ? link.substr(parts.scheme->size() + 1) : link;
  parts.fragment = split_off(rest, '#');
  parts.query = split_off(rest, '?');
  if (rest.starts_with("//")) {
    const std::size_t path_start = rest.find('/', 2);
    parts.authority = rest.substr(2, path_start - 2);
    rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  }
  parts.path = rest;
  return parts;
}

// Drops the last segment of `output` and the "/" before it (section 5.2.4, steps C).
void drop_last_segment(std::string& output) {
  const std::size_t slash = output.rfind('/');
  output.erase(slash == std::string::npos ? 0 : slash);
}

// Section 5.2.4. Each step consumes input, so the whole is linear in the path.
std::string remove_dot_segments(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      drop_last_segment(output);
    } else if (input == "/..") {
      input = "/";
      drop_last_segment(output);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const std::size_t next = input.find('/', 1);
      const std::size_t length = next == std::string_view::npos ? input.size() : next;
      output.append(input.substr(0, length));
      input.remove_prefix(length);
    }
  }
  return output;
}

// Section 5.2.3.
std::string merge(const Parts& base, std::string_view reference_path) {
  if (base.authority && base.path.empty()) return "/" + std::string(reference_path);
  const std::size_t slash = base.path.rfind('/');
  std::string merged(slash == std::string_view::npos ? std::string_view()
                                                     : base.path.substr(0, slash + 1));
  merged.append(reference_path);
  return merged;
}

struct Target {
  std::string_view scheme;
  std::optional<std::string_view> authority;
  std::string path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

// Section 5.2.2, for a reference without a scheme.
Target transform(const Parts& base, const Parts& reference) {
  Target target{*base.scheme, base.authority, {}, base.query, reference.fragment};
  if (reference.authority) {
    target.authority = reference.authority;
    target.path = remove_dot_segments(reference.path);
    target.query = reference.query;
  } else if (reference.path.empty()) {
    target.path = std::string(base.path);
    if (reference.query) target.query = reference.query;
  } else {
    target.path =
        remove_dot_segments(reference.path.starts_with('/') ? std::string(reference.path)
                                                            : merge(base, reference.path));
    target.query = reference.query;
  }
  return target;
}

// Section 5.3.
std::string recomposed(const Target& target) {
  std::string out(target.scheme);
  out += ':';
  if (target.authority) out.append("//").append(*target.authority);
  out += target.path;
  if (target.query) out.append("?").append(*target.query);
  if (target.fragment) out.append("#").append(*target.fragment);
  return out;
}

}  // namespace

std::string resolve_link(std::string_view base, std::string_view link) {
  std::string trimmed = trimmed_link(link);
  if (scheme_of(trimmed)) return trimmed;
  const Parts base_parts = parts_of(base);
  if (!base_parts.scheme) return trimmed;
  return recomposed(transform(base_parts, parts_of(trimmed)));
}

}  // namespace zab::fetch
