// The threads series' worker pool.
#include "bench/worker_pool.hpp"

#include <chrono>

namespace bench {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 1; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (auto& thread : threads_) thread.join();
}

double WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::unique_lock lock(mutex_);
  work_ = &work;
  count_ = count;
  next_.store(0);
  failed_.store(false);
  busy_ = threads_.size();
  failure_ = nullptr;
  ++batch_;
  const auto start = std::chrono::steady_clock::now();
  lock.unlock();
  started_.notify_all();
  lock.lock();
  take_items(lock);
  finished_.wait(lock, [this] { return busy_ == 0; });
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  work_ = nullptr;
  if (failure_) std::rethrow_exception(failure_);
  return seconds;
}

void WorkerPool::serve() {
  std::size_t served = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    started_.wait(lock, [&] { return stopping_ || batch_ != served; });
    if (stopping_) return;
    served = batch_;
    take_items(lock);
    if (--busy_ == 0) finished_.notify_one();
  }
}

void WorkerPool::take_items(std::unique_lock<std::mutex>& lock) {
  // The batch's fields are only written between batches, under the lock, so the items are taken
  // without it: a lock per item would itself make the threads queue.
  lock.unlock();
  for (;;) {
    const std::size_t index = next_.fetch_add(1);
    if (index >= count_ || failed_.load()) break;
    try {
      (*work_)(index);
    } catch (...) {
      const std::lock_guard guard(mutex_);
      if (!failure_) failure_ = std::current_exception();
      failed_.store(true);
    }
  }
  lock.lock();
}

}  // namespace bench
