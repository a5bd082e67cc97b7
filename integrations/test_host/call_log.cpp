// Recording host calls and raising the planned faults.
#include "integrations/test_host/call_log.hpp"

#include "integrations/test_host/error_by_name.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>

namespace integrations::test_host {

namespace {

// Gives planned faults and errors raised by the wrapped host the same shape in the log.
Value raised_outcome(const std::string& type, const std::string& text) {
  Value outcome = Value::object();
  outcome["raised"] = {{"type", type}, {"text", text}};
  return outcome;
}

// The first plan not yet fired that is due at this occurrence of this call, marked fired.
template <typename Planned>
auto take_due(std::vector<Planned>& plans, const std::string& name, std::ptrdiff_t occurrence)
    -> const decltype(Planned::plan)* {
  // Plans are tried in the order they were added, and one call fires at most one of each kind. The
  // pointer returned leads into the vector, so it may be used only while the caller holds the
  // mutex.
  for (auto& planned : plans) {
    if (!planned.fired && planned.plan.call == name && planned.plan.occurrence == occurrence) {
      planned.fired = true;
      return &planned.plan;
    }
  }
  return nullptr;
}

template <typename Planned>
void forget_fired(std::vector<Planned>& plans) {
  std::erase_if(plans, [](const Planned& planned) { return planned.fired; });
}

}  // namespace

std::size_t CallLog::enter(const std::string& name, Value arguments) {
  std::optional<Fault> due;
  std::size_t entry = 0;
  std::function<void()> interleaved;
  {
    std::lock_guard lock(mutex_);
    // Entries keep counting across clear(). After three calls and a clear, cleared_ is 3, so the
    // next call gets entry 3 although it sits at index 0.
    entry = cleared_ + calls_.size();
    calls_.push_back(RecordedCall{name, std::move(arguments), nullptr});
    // The new call is already in the list, so the first call of a name counts as occurrence 1.
    const auto occurrence = std::count_if(
        calls_.begin(), calls_.end(), [&](const RecordedCall& call) { return call.name == name; });
    if (const Fault* fault = take_due(faults_, name, occurrence)) {
      // Copied, as is the action below, because once the lock is released another thread may add a
      // plan and move the vector's elements.
      due = *fault;
      calls_.back().outcome = raised_outcome(fault->error_type, fault->text);
    }
    if (const Interleaving* interleaving = take_due(interleavings_, name, occurrence)) {
      interleaved = interleaving->action;
    }
  }
  // Runs with the mutex released, since an action that reads this log would otherwise block on it.
  // When both are planned for one call, the action runs before the fault is raised.
  if (interleaved) interleaved();
  // The caller gets no entry in this case and cannot report an outcome, which is why the raised
  // outcome was stored above.
  if (due) raise_error_by_name(due->error_type, due->text);
  return entry;
}

void CallLog::returned(std::size_t entry, Value result) {
  Value outcome = Value::object();
  outcome["result"] = std::move(result);
  set_outcome(entry, std::move(outcome));
}

void CallLog::raised(std::size_t entry, const std::exception& error) {
  set_outcome(entry, raised_outcome(error_name_of(error), error.what()));
}

void CallLog::set_outcome(std::size_t entry, Value outcome) {
  std::lock_guard lock(mutex_);
  // A call may end after a clear(). With cleared_ at 3, an outcome for entry 1 is ignored; without
  // the first test the unsigned subtraction would wrap around.
  if (entry < cleared_ || entry - cleared_ >= calls_.size()) return;
  calls_[entry - cleared_].outcome = std::move(outcome);
}

void CallLog::plan_fault(Fault fault) {
  // Checked while planning, so a misspelt type fails in the test's own set-up and not later inside
  // a host call. Nothing is added when a check fails.
  if (!is_known_error_name(fault.error_type)) {
    throw std::invalid_argument("unknown error type '" + fault.error_type + "'");
  }
  if (fault.occurrence < 1) {
    throw std::invalid_argument("a fault's occurrence counts from 1");
  }
  std::lock_guard lock(mutex_);
  faults_.push_back({std::move(fault)});
}

void CallLog::plan_interleaving(Interleaving interleaving) {
  if (interleaving.occurrence < 1) {
    throw std::invalid_argument("an interleaving's occurrence counts from 1");
  }
  std::lock_guard lock(mutex_);
  interleavings_.push_back({std::move(interleaving)});
}

std::vector<RecordedCall> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can go through it while background threads
  // record further calls.
  return calls_;
}

std::vector<RecordedCall> CallLog::calls_named(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedCall> matching;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(matching),
               [&](const RecordedCall& call) { return call.name == name; });
  return matching;
}

std::vector<std::string> CallLog::call_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(calls_.size());
  for (const auto& call : calls_) names.push_back(call.name);
  return names;
}

void CallLog::clear() {
  std::lock_guard lock(mutex_);
  // Must precede the clearing of calls_, whose size it adds; otherwise entry numbers would be
  // reused and a late outcome could land on a newer call.
  cleared_ += calls_.size();
  calls_.clear();
  forget_fired(faults_);
  forget_fired(interleavings_);
}

}  // namespace integrations::test_host
