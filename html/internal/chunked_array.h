// A growing array for the parser's records, which on a large page number in the tens of millions.
//
// Internal to the HTML parser. A std::vector that doubles needs room for its old and its new
// buffer at once, twice the records; this one grows by fixed-size chunks after a first one that
// grows as a vector does, so it never needs more than one chunk beyond its records, and what it
// holds never moves.
#ifndef ZAB_HTML_INTERNAL_CHUNKED_ARRAY_H_
#define ZAB_HTML_INTERNAL_CHUNKED_ARRAY_H_

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace zab::html {

template <typename T>
class ChunkedArray {
 public:
  ChunkedArray() = default;
  ChunkedArray(ChunkedArray&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
    other.chunks_.clear();
  }
  ChunkedArray& operator=(ChunkedArray&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  [[nodiscard]] std::size_t size() const { return size_; }

  T& operator[](std::size_t i) { return chunks_[i >> kChunkBits][i & (kChunkSize - 1)]; }
  const T& operator[](std::size_t i) const {
    return chunks_[i >> kChunkBits][i & (kChunkSize - 1)];
  }

  void push_back(const T& value) {
    if (chunks_.empty() || chunks_.back().size() == kChunkSize) add_chunk();
    chunks_.back().push_back(value);
    ++size_;
  }

  // Drops the records from `size` on. REQUIRES: size <= size().
  void truncate(std::size_t size) {
    const std::size_t chunks = (size + kChunkSize - 1) >> kChunkBits;
    chunks_.resize(chunks);
    if (chunks > 0) chunks_.back().resize(size - ((chunks - 1) << kChunkBits));
    size_ = size;
  }

  // Calls `consume(first, records)` with each chunk's records as a std::span and the index of its
  // first, from the last chunk to the first, freeing each chunk after its call, and leaves the
  // array empty. From the last, so that an allocator that hands memory back from the top of its
  // heap can do so as the chunks go.
  template <typename Consume>
  void drain(Consume consume) {
    while (!chunks_.empty()) {
      const std::size_t first = (chunks_.size() - 1) << kChunkBits;
      consume(first, std::span<const T>(chunks_.back()));
      chunks_.pop_back();
    }
    size_ = 0;
  }

 private:
  // 64 Ki records: under a megabyte for records of 16 bytes.
  static constexpr std::size_t kChunkBits = 16;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;

  void add_chunk() {
    // The first chunk grows as a vector does, so a small page takes little; the others are
    // full-sized from the start.
    const bool first = chunks_.empty();
    chunks_.emplace_back();
    if (!first) chunks_.back().reserve(kChunkSize);
  }

  std::vector<std::vector<T>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace zab::html

#endif  // ZAB_HTML_INTERNAL_CHUNKED_ARRAY_H_
