// Prints this process's hash key and the hash of one name under it, as hex, for
// hash_key_per_process_test.sh, which runs it twice.
#include <cinttypes>
#include <cstdio>

#include "html/internal/keyed_hash.h"
#include "html/internal/name_index.h"

int main() {
  const zab::html::HashKey& key = zab::html::process_hash_key();
  std::printf("key %016" PRIx64 "%016" PRIx64 "\n", key.k0, key.k1);
  std::printf("hash of div %08" PRIx32 "\n", zab::html::NameIndex::hash_of("div"));
  return 0;
}
