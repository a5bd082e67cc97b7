// SpinningRecursiveMutex: the lock of the record store's writer. Its holders keep it for a few
// statements, microseconds in memory, so a thread that finds it taken first spins for about as
// long before it sleeps: going to sleep and being woken costs more than the wait, and a queue of
// sleepers hands the lock on at the pace of the scheduler rather than of the work.
#pragma once

#include <atomic>
#include <thread>

namespace integrations::embedded_host {

class SpinningRecursiveMutex {
 public:
  void lock() {
    const auto self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    acquire();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }

  bool try_lock() {
    const auto self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    int expected = kFree;
    if (!state_.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  void unlock() {
    if (--depth_ > 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    if (state_.exchange(kFree, std::memory_order_release) == kTakenWithSleepers) {
      state_.notify_one();
    }
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kTaken = 1;
  static constexpr int kTakenWithSleepers = 2;
  static constexpr int kSpins = 2000;

  void acquire() {
    for (int spin = 0; spin < kSpins; ++spin) {
      int expected = kFree;
      if (state_.load(std::memory_order_relaxed) == kFree &&
          state_.compare_exchange_weak(expected, kTaken, std::memory_order_acquire)) {
        return;
      }
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    // Sleeping: the state says so, so that the holder's unlock wakes a sleeper.
    while (state_.exchange(kTakenWithSleepers, std::memory_order_acquire) != kFree) {
      state_.wait(kTakenWithSleepers, std::memory_order_relaxed);
    }
  }

  std::atomic<int> state_ = kFree;
  // The holder, read without the lock only by a thread asking whether it is that holder itself,
  // which no other thread's store can make true.
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // changed by the holder alone
};

}  // namespace integrations::embedded_host
