// Tag and attribute names that all share one std::hash<std::string_view> value, for tests and
// benchmarks of the parser's name indexes.
//
// libstdc++ hashes a string with MurmurHash64A under a fixed seed: each 8-byte block k goes in as
// h = (h ^ mix(k)) * m, and mix is invertible. So for any first block, the second block that
// brings h to a chosen value can be computed; when its bytes are all allowed in a name, the pair
// is one more name with that hash. About one first block in eleven gives one.
//
//   std::vector<std::string> names = zab::testing::names_sharing_one_std_hash(1000);
#ifndef ZAB_TESTS_SUPPORT_COLLIDING_NAMES_H_
#define ZAB_TESTS_SUPPORT_COLLIDING_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zab::testing {

// Whether names_sharing_one_std_hash() models this standard library's std::hash.
#if defined(__GLIBCXX__)
constexpr bool kStdHashIsMurmur64A = sizeof(std::size_t) == 8;
#else
constexpr bool kStdHashIsMurmur64A = false;
#endif

namespace colliding_names_internal {

constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr std::uint64_t kSeed = 0xc70f6907ULL;

constexpr std::uint64_t shift_mix(std::uint64_t v) { return v ^ (v >> 47); }

constexpr std::uint64_t inverse_of(std::uint64_t odd) {
  std::uint64_t inverse = odd;  // Right in the low 3 bits; each step doubles them.
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

constexpr std::uint64_t mix(std::uint64_t block) { return shift_mix(block * kMul) * kMul; }
// shift_mix undoes itself: a shift of 47 leaves nothing of the bits it moved to move again.
constexpr std::uint64_t unmix(std::uint64_t mixed) {
  return shift_mix(mixed * inverse_of(kMul)) * inverse_of(kMul);
}

// Bytes that a tag or an attribute name keeps as they are: printable ASCII but capitals (which
// are lowered), "/", ">", "=" and the characters of markup and quoting, and every non-ASCII byte.
inline bool allowed_in_name(unsigned char byte) {
  if (byte >= 0x80) return true;
  if (byte <= 0x20 || byte == 0x7f || (byte >= 'A' && byte <= 'Z')) return false;
  constexpr std::string_view kMarkup = "/><&=\"'";
  return kMarkup.find(static_cast<char>(byte)) == std::string_view::npos;
}

inline std::vector<unsigned char> name_bytes() {
  std::vector<unsigned char> bytes;
  for (int byte = 0; byte < 256; ++byte) {
    if (allowed_in_name(static_cast<unsigned char>(byte))) {
      bytes.push_back(static_cast<unsigned char>(byte));
    }
  }
  return bytes;
}

// The n-th first block: a lower-case letter (so that "<" before it opens a tag), then bytes of
// name_bytes(); distinct for each n.
inline std::uint64_t first_block(std::uint64_t n, const std::vector<unsigned char>& bytes) {
  std::uint64_t block = 'a' + n % 26;
  n /= 26;
  for (int i = 1; i < 8; ++i, n /= bytes.size()) {
    block |= static_cast<std::uint64_t>(bytes[n % bytes.size()]) << (8 * i);
  }
  return block;
}

inline void append_block(std::string& name, std::uint64_t block) {
  for (int i = 0; i < 8; ++i) name += static_cast<char>((block >> (8 * i)) & 0xff);
}

}  // namespace colliding_names_internal

// `count` distinct names of 16 bytes that share one std::hash<std::string_view> value under
// libstdc++ on a 64-bit machine (see kStdHashIsMurmur64A), each a lower-case letter and then bytes
// that names keep as they are. The same count always gives the same names.
inline std::vector<std::string> names_sharing_one_std_hash(std::size_t count) {
  using namespace colliding_names_internal;
  const std::vector<unsigned char> bytes = name_bytes();
  constexpr std::uint64_t kStart = kSeed ^ (16 * kMul);
  const auto after_first = [](std::uint64_t block) { return (kStart ^ mix(block)) * kMul; };
  // The state after the second block of every name: that of the name of 16 "a"s.
  const std::uint64_t aim = after_first(0x6161616161616161ULL) ^ mix(0x6161616161616161ULL);
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint64_t n = 0; names.size() < count; ++n) {
    const std::uint64_t first = first_block(n, bytes);
    const std::uint64_t second = unmix(after_first(first) ^ aim);
    bool fits = true;
    for (int i = 0; i < 8 && fits; ++i) {
      fits = allowed_in_name(static_cast<unsigned char>((second >> (8 * i)) & 0xff));
    }
    if (!fits) continue;
    std::string name;
    append_block(name, first);
    append_block(name, second);
    names.push_back(std::move(name));
  }
  return names;
}

// `count` distinct names of `length` bytes of the same kind, whose bytes are drawn from a fixed
// pseudorandom sequence: what names_sharing_one_std_hash() gives, but as random names hash.
inline std::vector<std::string> random_names(std::size_t count, std::size_t length = 16) {
  using namespace colliding_names_internal;
  const std::vector<unsigned char> bytes = name_bytes();
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  const auto next = [&state] {  // splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    // The number in the first bytes keeps the names distinct; the rest is random.
    std::string name(1, static_cast<char>('a' + n % 26));
    for (std::size_t rest = n / 26; rest > 0; rest /= 10)
      name += static_cast<char>('0' + rest % 10);
    name += '-';
    while (name.size() < length) name += static_cast<char>(bytes[next() % bytes.size()]);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_COLLIDING_NAMES_H_
