#include "pool/worker_pool.h"

namespace zab::pool {

WorkerPool::WorkerPool(std::size_t max_workers) : max_workers_(max_workers < 1 ? 1 : max_workers) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::enqueue(Task task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  if (idle_workers_ < queue_.size() && workers_.size() < max_workers_) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (...) {
      // With no worker at all the job would never run and its future never become ready.
      if (workers_.empty()) {
        queue_.pop_back();
        throw;
      }
    }
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_workers_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_workers_;
    if (queue_.empty()) return;  // stopping, and nothing left to run
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task.run();
    lock.lock();
    // Idle before the waiter learns the result, so its next submit finds this worker free.
    ++idle_workers_;
    lock.unlock();
    task.publish();
    lock.lock();
    --idle_workers_;
  }
}

}  // namespace zab::pool
