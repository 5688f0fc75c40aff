// A hash index over names that live elsewhere: the tree builder's tag names, the tokenizer's
// attribute names of one tag.
//
// Internal to the HTML parser. The index numbers the names 0, 1, 2, ... in the order added; the
// caller keeps the names under those numbers and tells the index a number's name
// (`name_of(number)`, a std::string_view) when it asks. Open addressing with linear probing, at
// most three quarters full. Each slot holds its name's hash beside the number, so that neither
// probing past other names nor growing the index fetches names, which on a large page lie all
// over memory: a probe costs one cache line. The names are the page's, so the hash is keyed with a
// secret of the process (html/internal/keyed_hash.h): no page can make its names share slots.
#ifndef ZAB_HTML_INTERNAL_NAME_INDEX_H_
#define ZAB_HTML_INTERNAL_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "html/internal/keyed_hash.h"

namespace zab::html {

class NameIndex {
 public:
  static constexpr std::uint32_t kAbsent = UINT32_MAX;

  [[nodiscard]] bool empty() const { return count_ == 0; }

  // The number of `name`, or kAbsent.
  template <typename NameOf>
  [[nodiscard]] std::uint32_t find(std::string_view name, const NameOf& name_of) const {
    if (slots_.empty()) return kAbsent;
    const std::uint32_t hash = hash_of(name);
    for (std::size_t i = home(hash); slots_[i].number != kFree; i = next(i)) {
      if (slots_[i].hash == hash && name_of(slots_[i].number - 1) == name) {
        return slots_[i].number - 1;
      }
    }
    return kAbsent;
  }

  // The number of `name`, whose hash_of() is `hash`; if it has none, adds it under the next
  // number, which is how many names the index held before.
  template <typename NameOf>
  std::uint32_t find_or_add(std::string_view name, std::uint32_t hash, const NameOf& name_of) {
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    std::size_t i = home(hash);
    for (; slots_[i].number != kFree; i = next(i)) {
      if (slots_[i].hash == hash && name_of(slots_[i].number - 1) == name) {
        return slots_[i].number - 1;
      }
    }
    const auto number = static_cast<std::uint32_t>(count_++);
    slots_[i] = {hash, number + 1};
    return number;
  }
  template <typename NameOf>
  std::uint32_t find_or_add(std::string_view name, const NameOf& name_of) {
    return find_or_add(name, hash_of(name), name_of);
  }

  // Reads the slot where the lookup of each hash begins, so that the cache misses of a batch of
  // lookups overlap instead of coming one after another. The reads are volatile, so that the
  // compiler keeps them though nothing uses what they read.
  void warm(std::span<const std::uint32_t> hashes) const {
    if (slots_.empty()) return;
    for (const std::uint32_t hash : hashes) {
      static_cast<void>(static_cast<const volatile Slot&>(slots_[home(hash)]).number);
    }
  }

  // Keyed with the process's secret (see html/internal/keyed_hash.h for why a page-chosen name
  // needs one).
  [[nodiscard]] static std::uint32_t hash_of(std::string_view name) {
    return static_cast<std::uint32_t>(name_hash(name));
  }

  // Forgets every name. Gives back the memory of a large index: the tokenizer clears its index
  // after every tag that used it, and one huge tag must not make all later ones pay for clearing
  // its slots.
  void clear() {
    if (count_ == 0) return;
    if (slots_.size() > kFirstSize) {
      std::vector<Slot>().swap(slots_);
    } else {
      slots_.assign(slots_.size(), Slot{});
    }
    count_ = 0;
  }

 private:
  static constexpr std::uint32_t kFree = 0;  // Slots hold number + 1.

  static constexpr std::size_t kFirstSize = 64;

  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t number = kFree;
  };

  std::size_t home(std::uint32_t hash) const { return hash & (slots_.size() - 1); }
  std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? kFirstSize : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.number == kFree) continue;
      std::size_t i = home(slot.hash);
      while (slots_[i].number != kFree) i = next(i);
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace zab::html

#endif  // ZAB_HTML_INTERNAL_NAME_INDEX_H_
