// A small thread pool with an upper bound on its workers.
//
// Threads are started lazily: submit() starts a new worker only when no started worker is idle
// and the bound has not been reached, so a caller that waits for each job before submitting the
// next is served by one thread. The destructor shuts the pool down: it lets the queued jobs run,
// then joins every worker. Nothing in the pool outlives it.
//
// Thread safety: submit() may be called from any thread but not from inside a job of the same
// pool while it is being destroyed. The destructor must run on a thread that is not a worker.
//
//   zab::pool::WorkerPool pool(3);
//   std::future<int> answer = pool.submit([] { return 6 * 7; });
//   int value = answer.get();  // 42, or the job's exception re-thrown here
#ifndef ZAB_POOL_WORKER_POOL_H_
#define ZAB_POOL_WORKER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zab::pool {

class WorkerPool {
 public:
  // REQUIRES: max_workers >= 1. Starts no thread yet.
  explicit WorkerPool(std::size_t max_workers);
  // Runs what is queued, then joins all workers.
  ~WorkerPool();

  // The pool owns threads that refer to it; copying or moving it would leave them dangling.
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // submit()
  //
  // Queues `job` and returns a future for its result. The future's get() returns the job's value
  // or re-throws the exception the job threw, on the waiting thread. The worker counts itself
  // idle before it hands the result over, so a waiter that submits again right after get() never
  // causes a second thread to start.
  template <typename Job>
  [[nodiscard]] std::future<std::invoke_result_t<Job>> submit(Job job);

  // For observation only: the number of worker threads started so far (never more than the
  // bound), which tests check against the lazy start above. The pool's own work never asks, so it
  // is defined here and no program that does not call it carries it.
  [[nodiscard]] std::size_t started_workers() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
  }

 private:
  // A job split in two: `run` does the work on a worker, `publish` hands the outcome to the
  // future once the worker has marked itself idle.
  struct Task {
    std::function<void()> run;
    std::function<void()> publish;
  };

  void enqueue(Task task);
  void work();

  const std::size_t max_workers_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_workers_ = 0;
  bool stopping_ = false;
};

template <typename Job>
std::future<std::invoke_result_t<Job>> WorkerPool::submit(Job job) {
  using Result = std::invoke_result_t<Job>;
  struct Outcome {
    std::promise<Result> promise;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
    std::exception_ptr error;
  };
  auto outcome = std::make_shared<Outcome>();
  std::future<Result> future = outcome->promise.get_future();
  auto run = [outcome, job = std::move(job)]() mutable {
    try {
      if constexpr (std::is_void_v<Result>) {
        job();
      } else {
        outcome->value.emplace(job());
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
  };
  auto publish = [outcome] {
    if (outcome->error) {
      outcome->promise.set_exception(outcome->error);
    } else if constexpr (std::is_void_v<Result>) {
      outcome->promise.set_value();
    } else {
      outcome->promise.set_value(std::move(*outcome->value));
    }
  };
  enqueue(Task{std::move(run), std::move(publish)});
  return future;
}

}  // namespace zab::pool

#endif  // ZAB_POOL_WORKER_POOL_H_
