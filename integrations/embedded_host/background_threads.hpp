// The embedded host's background threads, in one of two modes:
// - detached: each start runs its work on a new std::thread that is detached, since the module
//   never joins its threads; a count of running work lets wait_until_idle() wait for all of it.
// - deferred: each start queues its work; run_pending() runs the queue on the caller's thread in
//   start order, including work that queued work starts, so a test decides when work runs.
// Every start is recorded by name. Work that lets an error escape is caught and logged at error
// level; it never ends the process. Thread-safe.
#pragma once

#include "integrations/connectors/host/logger.hpp"
#include "integrations/connectors/host/threads.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace integrations::embedded_host {

enum class ThreadMode { detached, deferred };

class BackgroundThreads final : public connectors::host::Threads {
 public:
  BackgroundThreads(ThreadMode mode, connectors::host::Logger& logger);
  // Waits for detached work still running, which uses this object and the logger when it ends.
  ~BackgroundThreads() override;
  BackgroundThreads(const BackgroundThreads&) = delete;
  BackgroundThreads& operator=(const BackgroundThreads&) = delete;

  void start(std::string name, std::function<void()> work) override;

  // Deferred mode: runs queued work until the queue is empty. Detached mode: nothing is queued.
  void run_pending();
  // Detached mode: returns once no started work is running any more. Deferred mode: returns at
  // once; queued work waits for run_pending().
  void wait_until_idle();

  ThreadMode mode() const { return mode_; }
  // The names of all started work, in start order.
  std::vector<std::string> started() const;

 private:
  void run_guarded(const std::string& name, const std::function<void()>& work);
  void start_detached(std::string name, std::function<void()> work);

  const ThreadMode mode_;
  connectors::host::Logger& logger_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  std::deque<std::pair<std::string, std::function<void()>>> pending_;
  std::vector<std::string> started_;
};

}  // namespace integrations::embedded_host
