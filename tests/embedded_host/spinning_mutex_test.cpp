// The store writer's lock: one holder at a time across threads, however long each waits, and
// taken again by its holder without waiting. Also runs under ThreadSanitizer (the "race" label).
#include "integrations/embedded_host/spinning_mutex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using integrations::embedded_host::SpinningRecursiveMutex;

TEST(SpinningRecursiveMutex, HoldersNeverOverlapWhetherTheirWaitersSpinOrSleep) {
  SpinningRecursiveMutex mutex;
  int inside = 0;
  int overlaps = 0;
  long entries = 0;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&, thread] {
      for (int round = 0; round < 300; ++round) {
        const std::lock_guard outer(mutex);
        const std::lock_guard again(mutex);  // its holder takes it again without waiting
        if (++inside != 1) ++overlaps;
        ++entries;
        // Some holds outlast the waiters' spinning, so that they sleep and must be woken.
        if (thread == 0 && round % 50 == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        --inside;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(entries, 4 * 300);
}

TEST(SpinningRecursiveMutex, TryLockFailsOnlyWhileAnotherThreadHoldsIt) {
  SpinningRecursiveMutex mutex;
  ASSERT_TRUE(mutex.try_lock());
  ASSERT_TRUE(mutex.try_lock());  // its own holder
  bool taken_elsewhere = true;
  std::thread([&] { taken_elsewhere = mutex.try_lock(); }).join();
  EXPECT_FALSE(taken_elsewhere);
  mutex.unlock();
  mutex.unlock();
  std::thread([&] {
    taken_elsewhere = mutex.try_lock();
    if (taken_elsewhere) mutex.unlock();
  }).join();
  EXPECT_TRUE(taken_elsewhere);
}

}  // namespace
