// Two pieces of work released at the same moment on threads of their own, for the race tests.
#pragma once

#include <functional>
#include <latch>
#include <thread>

namespace race_support {

// Runs both on threads of their own, released at the same moment, and waits for both.
inline void side_by_side(const std::function<void()>& first, const std::function<void()>& second) {
  std::latch start(2);
  auto run = [&start](const std::function<void()>& work) {
    start.arrive_and_wait();
    work();
  };
  std::thread one(run, std::cref(first));
  std::thread two(run, std::cref(second));
  one.join();
  two.join();
}

}  // namespace race_support
