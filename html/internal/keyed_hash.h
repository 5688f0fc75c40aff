// A keyed hash of names for the parser's indexes: SipHash (Aumasson and Bernstein, 2012), with a
// key of 128 bits that is a secret of this process.
//
// Internal to the HTML parser. A page chooses every tag and attribute name it holds; with a hash
// whose function anyone can compute (std::hash is MurmurHash64A with a fixed seed in libstdc++,
// and its blocks can be inverted), a page can be made, once and for every run, of names that all
// share one hash, and every lookup then walks all of them. Mixing a seed into the result
// afterwards does not help, since equal hashes stay equal. SipHash is a pseudorandom function of
// its key: without the key, which comes from the system's random source at the first use, no page
// can choose names that collide more often than random names do.
#ifndef ZAB_HTML_INTERNAL_KEYED_HASH_H_
#define ZAB_HTML_INTERNAL_KEYED_HASH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zab::html {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// The key of this process, drawn once, from the system's random source at the first call (see
// internal::draw_hash_key). Throws os::RunFailure, saying why, when the system gives no key or
// only zeros; a later call then draws again. Any thread.
[[nodiscard]] const HashKey& process_hash_key();

namespace internal {

// How many draws of all zeros are taken for the source's failure rather than bad luck (one in
// 2^128 for a working source).
inline constexpr int kZeroDrawsRefused = 3;

// A key from `random_source`: a draw of all zeros, the key an unfilled buffer has, is drawn again;
// after kZeroDrawsRefused of them in a row, throws os::RunFailure. What the source throws passes
// through.
[[nodiscard]] HashKey draw_hash_key(
    const std::function<std::array<std::uint64_t, 2>()>& random_source);

constexpr std::uint64_t rotate_left(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotate_left(v1, 13);
    v1 ^= v0;
    v0 = rotate_left(v0, 32);
    v2 += v3;
    v3 = rotate_left(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotate_left(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotate_left(v1, 17);
    v1 ^= v2;
    v2 = rotate_left(v2, 32);
  }
};

// Up to 8 bytes as a little-endian word, whatever the machine's byte order.
inline std::uint64_t little_endian_word(const char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = count; i > 0; --i) {
    word = (word << 8) | static_cast<unsigned char>(bytes[i - 1]);
  }
  return word;
}

}  // namespace internal

// SipHash-c-d of `bytes` under `key`: c rounds per 8-byte block, d in the finish.
template <int kCompressionRounds, int kFinalRounds>
[[nodiscard]] std::uint64_t sip_hash(const HashKey& key, std::string_view bytes) {
  internal::SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
                       key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const auto absorb = [&s](std::uint64_t word) {
    s.v3 ^= word;
    for (int i = 0; i < kCompressionRounds; ++i) s.round();
    s.v0 ^= word;
  };
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  for (std::size_t at = 0; at < whole; at += 8) {
    absorb(internal::little_endian_word(bytes.data() + at, 8));
  }
  absorb((static_cast<std::uint64_t>(bytes.size()) << 56) |
         internal::little_endian_word(bytes.data() + whole, bytes.size() - whole));
  s.v2 ^= 0xff;
  for (int i = 0; i < kFinalRounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The hash of a name in the parser's indexes: SipHash-1-3 under the process's key, the variant
// that hash tables of several languages' standard libraries use for the same reason; names are
// short, so the hash costs a few rounds per tag.
[[nodiscard]] inline std::uint64_t name_hash(std::string_view name) {
  return sip_hash<1, 3>(process_hash_key(), name);
}

}  // namespace zab::html

#endif  // ZAB_HTML_INTERNAL_KEYED_HASH_H_
