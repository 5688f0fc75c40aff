// Races for ThreadSanitizer to judge, one case a run, named on the command line; built only with
// ThreadSanitizer and run by tsan_suppressions_test.sh under tests/tsan_suppressions.txt.
//
// pool-exception-hand-over is the pool's hand-over of a job's exception, which the sanitizer
// cannot see through: it must stay quiet. The other cases are real races, which must still be
// reported; each involves what the suppression must not match, the release of an exception or a
// pool's worker.
//
// Where two threads' steps must come in a given order, one waits on a relaxed atomic flag: that
// orders the steps in time, and orders nothing as far as the sanitizer (or the memory model)
// is concerned.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "pool/worker_pool.h"

namespace {

constexpr const char* kMessage = "page 2 timed out";

// A failure class of the program's own kind, whose destructor is built with the sanitizer: the
// C++ runtime calls it as it lets go of the last reference, so that release shows in the stack
// of the free, as it does for the fetch failures.
struct PageFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void wait_for(const std::atomic<bool>& flag) {
  while (!flag.load(std::memory_order_relaxed)) std::this_thread::yield();
}

struct Handshake {
  std::atomic<bool> worker_holding = false;
  std::atomic<bool> waiter_done = false;
};

// A piece of a job's state that, once the job has run, holds its worker until the waiter is done.
// The worker destroys the job before it lets go of the job's outcome (so the pool's task is laid
// out; the run without suppressions in tsan_suppressions_test.sh notices if that changes), so it
// drops the last reference to the exception, and frees it, after the waiter has read it. The
// waiter waits for the hold in turn, or else its next step, locking the pool to shut it down,
// could come before the worker locks the pool to finish the job and so order the free after the
// read.
struct HoldsTheWorker {
  Handshake* handshake = nullptr;  // set by the job as it runs, so copies never wait
  ~HoldsTheWorker() {
    if (!handshake) return;
    handshake->worker_holding.store(true, std::memory_order_relaxed);
    wait_for(handshake->waiter_done);
  }
};

int pool_exception_hand_over() {
  Handshake handshake;
  zab::pool::WorkerPool pool(1);
  std::future<int> result = pool.submit([&handshake, hold = HoldsTheWorker()]() mutable -> int {
    hold.handshake = &handshake;
    throw PageFailure(kMessage);
  });
  std::size_t length = 0;
  try {
    (void)result.get();
  } catch (const PageFailure& failure) {
    length = std::strlen(failure.what());
  }
  wait_for(handshake.worker_holding);
  handshake.waiter_done.store(true, std::memory_order_relaxed);
  return length == std::strlen(kMessage) ? 0 : 1;
}

// An exception handed from one plain thread to another under a mutex, whose receiver keeps a
// pointer into its message after letting go of it: the sender's release of the last reference
// frees the message while nothing orders the receiver's late read before it.
int exception_read_after_release() {
  std::mutex mutex;
  std::exception_ptr handed_over;
  std::atomic<bool> read_late = false;
  std::thread sender([&] {
    std::exception_ptr own;
    try {
      throw PageFailure(kMessage);
    } catch (...) {
      own = std::current_exception();
    }
    {
      std::lock_guard lock(mutex);
      handed_over = own;
    }
    wait_for(read_late);
    std::lock_guard lock(mutex);
    own = nullptr;
  });
  std::exception_ptr received;
  while (!received) {
    std::lock_guard lock(mutex);
    received = std::exchange(handed_over, nullptr);
  }
  const char* message = nullptr;
  try {
    std::rethrow_exception(received);
  } catch (const PageFailure& failure) {
    message = failure.what();
  }
  {
    std::lock_guard lock(mutex);
    received = nullptr;
  }
  // The race: `message` points into an exception that this thread no longer holds.
  const std::size_t length = std::strlen(message);
  read_late.store(true, std::memory_order_relaxed);
  sender.join();
  return length == std::strlen(kMessage) ? 0 : 1;
}

// A job that writes what its caller reads before waiting for the job's result.
int pool_job_races_its_caller() {
  zab::pool::WorkerPool pool(1);
  int found = 0;
  std::atomic<bool> written = false;
  std::future<void> result = pool.submit([&] {
    found = 42;
    written.store(true, std::memory_order_relaxed);
  });
  wait_for(written);
  const int seen = found;
  result.get();
  return seen == 42 ? 0 : 1;
}

struct Case {
  std::string_view name;
  int (*run)();
};

// ThreadSanitizer now and then misses a race that it reports in other runs, seldom, and more often
// on a busy machine (a job's race here went unreported in 8 of 800 runs, and in none of 400 runs
// of five rounds each): each case runs in several rounds, each from the start, and the first
// report ends the process.
constexpr int kRounds = 8;

constexpr Case kCases[] = {
    {"pool-exception-hand-over", pool_exception_hand_over},
    {"exception-read-after-release", exception_read_after_release},
    {"pool-job-races-its-caller", pool_job_races_its_caller},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    for (const Case& c : kCases) {
      if (c.name != argv[1]) continue;
      int failed = 0;
      for (int round = 0; round < kRounds; ++round) failed |= c.run();
      return failed;
    }
  }
  std::fputs("usage: tsan_race_probe CASE, where CASE is one of:\n", stderr);
  for (const Case& c : kCases) std::fprintf(stderr, "  %.*s\n", int(c.name.size()), c.name.data());
  return 2;
}
