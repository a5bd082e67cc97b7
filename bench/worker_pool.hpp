// A fixed set of threads that run one batch of numbered work items at a time, for the threads
// series: each thread takes the next item until the batch is done, so that no thread idles while
// another still has a queue of its own. The calling thread is one of them, so that one thread's
// batch runs where the single-thread benchmarks run theirs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class WorkerPool {
 public:
  // `threads` counts the calling thread.
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work(index)` for every index below `count` on the pool's threads, the caller's among
  // them, and returns the seconds from their release until the last item finished. The first
  // failure stops the batch (items not yet taken are not run) and is raised here once every thread
  // has stopped.
  double run(std::size_t count, const std::function<void(std::size_t)>& work);

 private:
  void serve();
  // Takes and runs items of the current batch until none is left or one failed; called and
  // returns with the lock held, which it lets go of meanwhile.
  void take_items(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable finished_;
  const std::function<void(std::size_t)>* work_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_ = 0;
  std::atomic<bool> failed_ = false;
  std::size_t busy_ = 0;
  std::size_t batch_ = 0;  // raised at every batch, so that a thread takes each batch once
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace bench
