#include "pool/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zab::pool {
namespace {

struct JobFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(WorkerPool, StartsNoThreadBeforeTheFirstJob) {
  WorkerPool pool(3);
  EXPECT_EQ(pool.started_workers(), 0u);
}

TEST(WorkerPool, HandsOverTheJobsValueFromAnotherThread) {
  WorkerPool pool(3);
  const std::thread::id caller = std::this_thread::get_id();
  auto result = pool.submit([caller] {
    return std::this_thread::get_id() == caller ? std::string("caller") : std::string("worker");
  });
  EXPECT_EQ(result.get(), "worker");
}

TEST(WorkerPool, ReraisesTheJobsExceptionWithItsType) {
  WorkerPool pool(3);
  auto result = pool.submit([]() -> int { throw JobFailure("page 2 timed out"); });
  try {
    (void)result.get();
    FAIL() << "no exception";
  } catch (const JobFailure& failure) {
    EXPECT_STREQ(failure.what(), "page 2 timed out");
  }
}

TEST(WorkerPool, OneThreadServesJobsThatAreWaitedForInTurn) {
  WorkerPool pool(3);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(pool.submit([i] { return i * 2; }).get(), i * 2);
  }
  EXPECT_EQ(pool.started_workers(), 1u);
}

TEST(WorkerPool, NeverStartsMoreThreadsThanItsBound) {
  WorkerPool pool(3);
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::vector<std::future<void>> results;
  for (int i = 0; i < 12; ++i) {
    results.push_back(pool.submit([&] {
      const int now = ++running;
      int seen = most_running.load();
      while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --running;
    }));
  }
  for (auto& result : results) result.get();
  EXPECT_EQ(pool.started_workers(), 3u);
  EXPECT_LE(most_running.load(), 3);
}

TEST(WorkerPool, ShutdownRunsQueuedJobsAndJoins) {
  std::atomic<int> done{0};
  {
    WorkerPool pool(1);
    for (int i = 0; i < 5; ++i) {
      (void)pool.submit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++done;
      });
    }
  }
  EXPECT_EQ(done.load(), 5);
}

}  // namespace
}  // namespace zab::pool
