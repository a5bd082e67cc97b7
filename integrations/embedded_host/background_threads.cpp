// Detached and deferred background work, with its start record and its error guard.
#include "integrations/embedded_host/background_threads.hpp"

#include <pthread.h>

#include <exception>
#include <thread>

namespace integrations::embedded_host {

BackgroundThreads::BackgroundThreads(ThreadMode mode, connectors::host::Logger& logger)
    : mode_(mode), logger_(logger) {}

BackgroundThreads::~BackgroundThreads() { wait_until_idle(); }

void BackgroundThreads::start(std::string name, std::function<void()> work) {
  if (mode_ == ThreadMode::detached) {
    start_detached(std::move(name), std::move(work));
    return;
  }
  std::lock_guard lock(mutex_);
  started_.push_back(name);
  pending_.emplace_back(std::move(name), std::move(work));
}

void BackgroundThreads::start_detached(std::string name, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    started_.push_back(name);
    ++running_;
  }
  try {
    std::thread thread([this, name, work = std::move(work)]() mutable {
      // The kernel keeps 15 characters of a thread name; enough to tell threads apart in a
      // debugger.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      run_guarded(name, work);
      // What the work holds is released while the work still counts as running, so that nothing
      // it owns outlives a host that waited for idle before shutting down.
      work = nullptr;
      std::lock_guard lock(mutex_);
      --running_;
      // Notified under the lock: once it is released, a waiting destructor may free this object.
      idle_.notify_all();
    });
    thread.detach();
  } catch (...) {
    std::lock_guard lock(mutex_);
    --running_;
    idle_.notify_all();
    throw;  // std::system_error, as the contract says
  }
}

void BackgroundThreads::run_guarded(const std::string& name, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    logger_.error("Background work '" + name + "' failed: " + error.what());
  } catch (...) {
    logger_.error("Background work '" + name + "' failed with an unknown error");
  }
}

void BackgroundThreads::run_pending() {
  for (;;) {
    std::pair<std::string, std::function<void()>> next;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return;
      next = std::move(pending_.front());
      pending_.pop_front();
    }
    run_guarded(next.first, next.second);
  }
}

void BackgroundThreads::wait_until_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

std::vector<std::string> BackgroundThreads::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

}  // namespace integrations::embedded_host
