// The secret key of the parser's name indexes: refused when it is all zeros, drawn once.
#include "html/internal/keyed_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/run_failure.h"

namespace zab::html {
namespace {

using Draw = std::array<std::uint64_t, 2>;

constexpr Draw kZeros{0, 0};

// A random source that gives `draws` one after another and counts what it was asked for.
struct ScriptedSource {
  std::vector<Draw> draws;
  std::size_t asked = 0;

  Draw operator()() { return draws.at(asked++); }
};

TEST(DrawHashKey, TakesTheFirstDrawThatIsNotAllZeros) {
  struct Case {
    const char* name;
    std::vector<Draw> draws;
    HashKey expected;
    std::size_t draws_taken;
  };
  const std::vector<Case> cases = {
      {"first draw", {{7, 9}, {1, 1}}, {7, 9}, 1},
      {"one half zero", {{0, 5}}, {0, 5}, 1},
      {"other half zero", {{5, 0}}, {5, 0}, 1},
      {"after one zero draw", {kZeros, {3, 4}}, {3, 4}, 2},
      {"after two zero draws", {kZeros, kZeros, {3, 4}}, {3, 4}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSource source{c.draws};
    const HashKey key = internal::draw_hash_key(std::ref(source));
    EXPECT_EQ(key.k0, c.expected.k0);
    EXPECT_EQ(key.k1, c.expected.k1);
    EXPECT_EQ(source.asked, c.draws_taken);
  }
}

TEST(DrawHashKey, RefusesASourceThatGivesOnlyZeros) {
  ScriptedSource source{std::vector<Draw>(internal::kZeroDrawsRefused + 1, kZeros)};
  try {
    static_cast<void>(internal::draw_hash_key(std::ref(source)));
    FAIL() << "a key of all zeros was taken";
  } catch (const os::RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot read random bytes from the system: it gave only zeros, 3 times in a row");
  }
  EXPECT_EQ(source.asked, static_cast<std::size_t>(internal::kZeroDrawsRefused));
}

TEST(DrawHashKey, PassesOnTheSourcesOwnFailure) {
  const auto failing = []() -> Draw { throw os::RunFailure("Cannot read random bytes: EIO"); };
  EXPECT_THROW(static_cast<void>(internal::draw_hash_key(failing)), os::RunFailure);
}

TEST(ProcessHashKey, IsOneKeyForEveryThread) {
  const HashKey* first = &process_hash_key();
  EXPECT_TRUE(first->k0 != 0 || first->k1 != 0);
  std::vector<const HashKey*> seen(4);
  std::vector<std::thread> threads;
  for (const HashKey*& slot : seen) {
    threads.emplace_back([&slot] { slot = &process_hash_key(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const HashKey* key : seen) {
    EXPECT_EQ(key, first);
  }
  EXPECT_EQ(name_hash("div"), name_hash("div"));
}

}  // namespace
}  // namespace zab::html
