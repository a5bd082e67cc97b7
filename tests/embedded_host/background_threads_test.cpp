// Background threads in both modes: when and where work runs, the start record, waiting for
// idle, and work that lets an error escape.
#include "integrations/embedded_host/background_threads.hpp"

#include "tests/support/lines_logger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using integrations::embedded_host::BackgroundThreads;
using integrations::embedded_host::ThreadMode;

using integrations::test_support::LinesLogger;

// Order in which work ran, appended from any thread.
class RunOrder {
 public:
  void add(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.push_back(name);
  }
  // Returns a copy, so the caller can compare it without holding the mutex.
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
};

using Names = std::vector<std::string>;

TEST(BackgroundThreads, DeferredWorkRunsOnTheCallerInStartOrderWhenAsked) {
  LinesLogger logger;
  BackgroundThreads threads(ThreadMode::deferred, logger);
  RunOrder order;
  const auto caller = std::this_thread::get_id();
  bool on_caller = true;
  // Starts more work while it is itself being run. That work has to queue up behind "second",
  // which was started before run_pending() was called.
  threads.start("first", [&] {
    order.add("first");
    // A plain bool is enough for this flag because deferred work is expected on the calling
    // thread.
    on_caller = on_caller && std::this_thread::get_id() == caller;
    threads.start("started-by-first", [&] { order.add("started-by-first"); });
  });
  threads.start("second", [&] { order.add("second"); });

  // Has to return although two pieces of work are pending: nothing else would run them, so waiting
  // for them here would never end.
  threads.wait_until_idle();
  EXPECT_EQ(order.names(), Names{}) << "deferred work runs only when run_pending is called";

  threads.run_pending();
  // A single run_pending() also covers work that was added while it ran.
  EXPECT_EQ(order.names(), (Names{"first", "second", "started-by-first"}));
  EXPECT_TRUE(on_caller);
  EXPECT_EQ(threads.started(), (Names{"first", "second", "started-by-first"}));

  threads.run_pending();
  EXPECT_EQ(order.names(), (Names{"first", "second", "started-by-first"})) << "work runs once";
}

TEST(BackgroundThreads, DetachedWorkRunsOnItsOwnThreadAndIsWaitedFor) {
  LinesLogger logger;
  BackgroundThreads threads(ThreadMode::detached, logger);
  RunOrder order;
  // Atomic because the work writes it on another thread than the one that reads it.
  std::atomic<bool> elsewhere{false};
  const auto caller = std::this_thread::get_id();
  threads.start("outer", [&] {
    elsewhere = std::this_thread::get_id() != caller;
    threads.start("inner", [&] {
      // The pause lets "outer" finish well before "inner", so a wait that covered only work
      // started directly by the test would return with "inner" missing from the order.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      order.add("inner");
    });
    order.add("outer");
  });
  threads.wait_until_idle();
  EXPECT_EQ(order.names(), (Names{"outer", "inner"}));
  EXPECT_TRUE(elsewhere);
  EXPECT_EQ(threads.started(), (Names{"outer", "inner"}));
}

TEST(BackgroundThreads, DestroyingTheFacilityWaitsForDetachedWork) {
  LinesLogger logger;
  std::atomic<bool> finished{false};
  {
    // The inner scope ends with the destructor, and no wait_until_idle() is called, so only the
    // destructor can account for the flag being set. The flag is declared outside and outlives the
    // thread that writes it.
    BackgroundThreads threads(ThreadMode::detached, logger);
    threads.start("slow", [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    });
  }
  EXPECT_TRUE(finished);
}

TEST(BackgroundThreads, AnEscapingErrorIsLoggedAndLaterWorkStillRuns) {
  for (const auto mode : {ThreadMode::detached, ThreadMode::deferred}) {
    LinesLogger logger;
    BackgroundThreads threads(mode, logger);
    std::atomic<bool> later_ran{false};
    threads.start("failing", [] { throw std::runtime_error("disk full"); });
    // An int is not a std::exception and has no what(), so the log line can only say that the
    // error is unknown.
    threads.start("throwing-text", [] { throw 42; });
    // The deferred mode needs run_pending() and the detached mode needs wait_until_idle(); calling
    // both lets one body serve the two modes.
    threads.run_pending();
    threads.wait_until_idle();
    threads.start("later", [&] { later_ran = true; });
    threads.run_pending();
    threads.wait_until_idle();

    auto lines = logger.lines();
    // Detached threads may log in either order, so the lines are sorted before they are compared.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (Names{"error: Background work 'failing' failed: disk full",
                     "error: Background work 'throwing-text' failed with an unknown error"}));
    EXPECT_TRUE(later_ran);
  }
}

}  // namespace
