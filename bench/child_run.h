// One run of another program as a given user, timed from the fork to its reaping, with the peak
// resident memory of that process alone. The whole-run benchmark runs both of its contenders
// this way, so that both pay the same process start and are measured by the same clock.
#ifndef ZAB_BENCH_CHILD_RUN_H_
#define ZAB_BENCH_CHILD_RUN_H_

#include <sys/types.h>

#include <string>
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

struct ChildRun {
  double seconds = 0;
  long peak_rss_kib = 0;
  // User and system CPU time, and page faults served without I/O (first touches of fresh memory).
  double cpu_seconds = 0;
  long minor_faults = 0;
  // The exit status, or 128 + the signal that ended it.
  int status = 0;
};

// Runs `argv` (argv[0] a path) as `account` in its home directory, with standard input at
// /dev/null, standard output and error into `output_path`, no proxy variables, `environment`
// ("NAME=VALUE" each) added to this process's own, and at most `limit_seconds` before the alarm
// ends it.
[[nodiscard]] ChildRun run_as(const Account& account, const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment,
                              const std::string& output_path, unsigned limit_seconds);

}  // namespace zab::bench

#endif  // ZAB_BENCH_CHILD_RUN_H_
