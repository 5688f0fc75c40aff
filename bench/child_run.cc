#include "bench/child_run.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace zab::bench {
namespace {

// What wait4 tells of a child that ended.
struct Reaped {
  int status = 0;
  rusage usage{};
};

pid_t fork_or_exit() {
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = fork();
  if (child < 0) {
    std::cerr << "fork: " << std::strerror(errno) << '\n';
    std::exit(1);
  }
  return child;
}

Reaped reap(pid_t child) {
  Reaped reaped;
  int wait_status = 0;
  while (wait4(child, &wait_status, 0, &reaped.usage) < 0) {
    if (errno != EINTR) {
      std::cerr << "wait4: " << std::strerror(errno) << '\n';
      std::exit(1);
    }
  }
  reaped.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return reaped;
}

bool transfer(int fd, void* bytes, std::size_t size, bool sending) {
  auto* at = static_cast<char*>(bytes);
  while (size > 0) {
    const ssize_t done = sending ? write(fd, at, size) : read(fd, at, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    at += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Only what is safe between fork and exec: system calls, no allocation, no streams.
[[noreturn]] void become_and_exec(const Account* account, char* const* argv,
                                  char* const* environment, const char* output) {
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
      dup2(out, STDERR_FILENO) < 0) {
    _exit(126);
  }
  // Nothing else of this process's, as when a user starts the program: a pipe end left open
  // would also keep whoever reads it waiting for the program's children.
  close_range(STDERR_FILENO + 1, ~0U, 0);
  // Groups first: once the user id is dropped, they can no longer be changed.
  if (account != nullptr && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 ||
                             setuid(account->uid) != 0 || chdir(account->home.c_str()) != 0)) {
    _exit(126);
  }
  execve(argv[0], argv, environment);
  _exit(127);
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& string : strings) pointers.push_back(const_cast<char*>(string.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Account find_account(const std::string& name) {
  const passwd* entry = getpwnam(name.c_str());
  if (entry == nullptr) {
    std::cerr << "no such user: " << name << '\n';
    std::exit(2);
  }
  return Account{name, entry->pw_uid, entry->pw_gid, entry->pw_dir};
}

namespace internal {

bool run_forked(const std::function<bool()>& work, void* result, std::size_t size) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  const pid_t child = fork_or_exit();
  if (child == 0) {
    close(channel[0]);
    const bool sent = work() && transfer(channel[1], result, size, true);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  const bool complete = transfer(channel[0], result, size, false);
  close(channel[0]);
  return reap(child).status == 0 && complete;
}

}  // namespace internal

ProgramRun run_program(const Launch& launch) {
  // Everything the child needs is made before the clock starts and before the fork.
  const std::vector<char*> arguments = c_strings(launch.argv);
  const std::vector<char*> variables = c_strings(launch.environment);
  const Account* const account = launch.account ? &*launch.account : nullptr;

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork_or_exit();
  if (child == 0) {
    // An alarm outlives exec: the child ends even if it never returns.
    alarm(launch.limit_seconds);
    become_and_exec(account, arguments.data(), variables.data(), launch.output_path.c_str());
  }
  const Reaped reaped = reap(child);
  const auto end = std::chrono::steady_clock::now();

  const auto seconds_of = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  ProgramRun run;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.cpu_seconds = seconds_of(reaped.usage.ru_utime) + seconds_of(reaped.usage.ru_stime);
  run.minor_faults = reaped.usage.ru_minflt;
  run.peak_rss_kib = reaped.usage.ru_maxrss;
  run.status = reaped.status;
  return run;
}

}  // namespace zab::bench
