// Shared by the fuzz targets: a broken property must end the run as a crash that libFuzzer saves
// the input of, whatever the build type, so assert() (gone under NDEBUG) will not do.
#ifndef ZAB_FUZZ_CHECK_H_
#define ZAB_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

namespace zab::fuzz {

[[noreturn]] inline void fail(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
  std::abort();
}

}  // namespace zab::fuzz

#define ZAB_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::zab::fuzz::fail(#condition, __FILE__, __LINE__))

#endif  // ZAB_FUZZ_CHECK_H_
