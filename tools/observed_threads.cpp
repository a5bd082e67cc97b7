// Noting which stretch of the call log each piece of background work filled.
#include "tools/observed_threads.hpp"

namespace integrations::tools {

ObservedThreads::ObservedThreads(connectors::host::Threads& inner, const test_host::CallLog& log)
    : inner_(inner), log_(log) {}

// Stores the run under its index before handing the work on, because the work may start at once
// and runs_ may reallocate later. The work uses this object, which must outlive it.
void ObservedThreads::start(std::string name, std::function<void()> work) {
  std::size_t run = 0;
  {
    std::lock_guard lock(mutex_);
    const auto logged = log_.calls().size();
    runs_.push_back(ThreadRun{logged == 0 ? 0 : logged - 1, std::nullopt, std::nullopt});
    run = runs_.size() - 1;
  }
  inner_.start(std::move(name), [this, run, work = std::move(work)] {
    note(run, true);
    try {
      work();
    } catch (...) {
      note(run, false);
      throw;
    }
    note(run, false);
  });
}

// Stores the index of the next log entry. Work that logs nothing gets equal begin and end, and
// work that has not run keeps both empty.
void ObservedThreads::note(std::size_t run, bool beginning) {
  const auto position = log_.calls().size();
  std::lock_guard lock(mutex_);
  (beginning ? runs_[run].begin : runs_[run].end) = position;
}

std::vector<ThreadRun> ObservedThreads::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

}  // namespace integrations::tools
