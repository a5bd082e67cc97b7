// The benchmark's worker pool: every item of a batch runs once, on as many threads at once as the
// pool has (the caller's among them), and a failing item stops its batch and reaches the caller
// without spoiling the next one. Also run under ThreadSanitizer (the "race" label).
#include "bench/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using bench::WorkerPool;

// Holds each arriving thread until `expected` threads are inside at once, or a second has passed;
// says whether they all came.
class Meeting {
 public:
  explicit Meeting(std::size_t expected) : expected_(expected) {}
  bool attend() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    everyone_.notify_all();
    return everyone_.wait_for(lock, std::chrono::seconds(1), [&] { return arrived_ >= expected_; });
  }

 private:
  std::size_t expected_;
  std::size_t arrived_ = 0;
  std::mutex mutex_;
  std::condition_variable everyone_;
};

class WorkerPoolThreads : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WorkerPoolThreads, RunsEveryItemOnceWithAllItsThreadsAtOnce) {
  const std::size_t threads = GetParam();
  WorkerPool pool(threads);
  for (int batch = 0; batch < 3; ++batch) {
    constexpr std::size_t kItems = 64;
    std::vector<std::atomic<int>> runs(kItems);
    Meeting meeting(threads);
    std::atomic<bool> all_met = true;
    std::mutex ids_mutex;
    std::set<std::thread::id> ids;
    const double seconds = pool.run(kItems, [&](std::size_t index) {
      if (index < threads && !meeting.attend()) all_met = false;
      ++runs[index];
      std::lock_guard lock(ids_mutex);
      ids.insert(std::this_thread::get_id());
    });
    for (std::size_t index = 0; index < kItems; ++index) EXPECT_EQ(runs[index], 1) << index;
    EXPECT_TRUE(all_met) << "fewer than " << threads << " threads ran the first items at once";
    EXPECT_EQ(ids.size(), threads);
    EXPECT_TRUE(ids.count(std::this_thread::get_id()) == 1) << "the caller ran no item";
    EXPECT_GT(seconds, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, WorkerPoolThreads, ::testing::Values(1, 2, 4, 8));

TEST(WorkerPool, AFailingItemStopsItsBatchAndReachesTheCaller) {
  WorkerPool pool(1);
  std::vector<std::size_t> ran;
  EXPECT_THROW(pool.run(10,
                        [&](std::size_t index) {
                          ran.push_back(index);
                          if (index == 3) throw std::runtime_error("item 3 failed");
                        }),
               std::runtime_error);
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3}));

  std::atomic<std::size_t> next_batch = 0;
  EXPECT_NO_THROW(pool.run(5, [&](std::size_t) { ++next_batch; }));
  EXPECT_EQ(next_batch, 5u);
}

TEST(WorkerPool, FailuresOnItsOwnThreadsReachTheCaller) {
  WorkerPool pool(4);
  Meeting meeting(4);
  const auto caller = std::this_thread::get_id();
  std::atomic<std::size_t> done = 0;
  // Each thread takes one item; the three that are not the caller's fail.
  EXPECT_THROW(pool.run(4,
                        [&](std::size_t) {
                          meeting.attend();
                          ++done;
                          if (std::this_thread::get_id() != caller) {
                            throw std::logic_error("a helper's item failed");
                          }
                        }),
               std::logic_error);
  EXPECT_EQ(done, 4u);
}

}  // namespace
