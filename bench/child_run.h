// The benchmarks' child processes, all started and reaped here: a piece of work in a fork of this
// process, whose result comes back through a pipe (a parser measured in memory of its own), and
// another program run to its end, timed from the fork to its reaping, with the figures of that
// process alone (the whole runs).
#ifndef ZAB_BENCH_CHILD_RUN_H_
#define ZAB_BENCH_CHILD_RUN_H_

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zab::bench {

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
};

// The user database's entry for `name`; exits with a message when there is none.
[[nodiscard]] Account find_account(const std::string& name);

namespace internal {

// Runs `work` in a forked child, which then sends the `size` bytes at `result` (its own copy of
// them, which `work` has filled in) through a pipe into this process's. False when `work` failed,
// the child sent less or did not end with status 0.
[[nodiscard]] bool run_forked(const std::function<bool()>& work, void* result, std::size_t size);

}  // namespace internal

// `work`'s result, computed in a child process of its own (a fork of this one, so it starts from
// this process's memory and allocator state and leaves them as they were), or nullopt when it gave
// none or its process failed.
template <typename T>
[[nodiscard]] std::optional<T> in_child_process(const std::function<std::optional<T>()>& work) {
  static_assert(std::is_trivially_copyable_v<T>, "the result crosses a pipe as bytes");
  T result{};
  const bool sent = internal::run_forked(
      [&] {
        const std::optional<T> value = work();
        if (value) result = *value;
        return value.has_value();
      },
      &result, sizeof result);
  return sent ? std::optional<T>(result) : std::nullopt;
}

struct Launch {
  // argv[0] is a path.
  std::vector<std::string> argv;
  // The program's whole environment, "NAME=VALUE" each.
  std::vector<std::string> environment;
  // Standard output and error go here; standard input is /dev/null.
  std::string output_path;
  // Where set, the program runs as this user, in its home directory.
  std::optional<Account> account;
  // After this long the alarm ends the program.
  unsigned limit_seconds = 300;
};

struct ProgramRun {
  double seconds = 0;
  // User and system CPU time, page faults served without I/O (first touches of fresh memory) and
  // the peak resident set, of the program's process alone. Linux carries the peak across exec, so
  // it is never below this process's own at the fork (the whole-run harness's: about 4 MiB in
  // Release, under every program's it starts; hundreds under ASan).
  double cpu_seconds = 0;
  long minor_faults = 0;
  long peak_rss_kib = 0;
  // The exit status, or 128 + the signal that ended it.
  int status = 0;
};

[[nodiscard]] ProgramRun run_program(const Launch& launch);

}  // namespace zab::bench

#endif  // ZAB_BENCH_CHILD_RUN_H_
