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

#include "fetch/proxy_variables.h"

namespace zab::bench {
namespace {

// Only what is safe between fork and exec: system calls, no allocation, no streams.
[[noreturn]] void become_and_exec(const Account& account, char* const* argv,
                                  char* const* environment, const char* output) {
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
      dup2(out, STDERR_FILENO) < 0) {
    _exit(126);
  }
  close(in);
  close(out);
  // Groups first: once the user id is dropped, they can no longer be changed.
  if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0 ||
      chdir(account.home.c_str()) != 0) {
    _exit(126);
  }
  execve(argv[0], argv, environment);
  _exit(127);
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

ChildRun run_as(const Account& account, const std::vector<std::string>& argv,
                const std::vector<std::string>& environment, const std::string& output_path,
                unsigned limit_seconds) {
  // Everything the child needs is made before the clock starts and before the fork.
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  // A loopback run must not be sent to a proxy, and the child inherits this environment.
  for (const char* variable : fetch::kProxyVariables) unsetenv(variable);
  setenv("HOME", account.home.c_str(), 1);
  std::vector<char*> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
  for (const std::string& variable : environment) {
    variables.push_back(const_cast<char*>(variable.c_str()));
  }
  variables.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::cerr << "fork: " << std::strerror(errno) << '\n';
    std::exit(1);
  }
  if (child == 0) {
    // An alarm outlives exec: the child ends even if it never returns.
    alarm(limit_seconds);
    become_and_exec(account, arguments.data(), variables.data(), output_path.c_str());
  }
  int wait_status = 0;
  rusage usage{};
  while (wait4(child, &wait_status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::cerr << "wait4: " << std::strerror(errno) << '\n';
      std::exit(1);
    }
  }
  const auto end = std::chrono::steady_clock::now();

  ChildRun run;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.peak_rss_kib = usage.ru_maxrss;
  const auto seconds_of = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  run.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  run.minor_faults = usage.ru_minflt;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return run;
}

}  // namespace zab::bench
