// Noting what background work and package commands did.
#include "tools/observed_facilities.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/error_by_name.hpp"

namespace integrations::tools {

namespace host = connectors::host;

// Keeps references to both the wrapped facility and the log, so both must outlive this object.
ObservedThreads::ObservedThreads(host::Threads& inner, const test_host::CallLog& log)
    : inner_(inner), log_(log) {}

// Records the start before handing the work on, so the run has its slot even if the inner facility
// runs the work at once.
void ObservedThreads::start(std::string name, std::function<void()> work) {
  std::size_t run = 0;
  {
    std::lock_guard lock(mutex_);
    // The start is expected to be the newest entry: with 5 entries logged it is entry 4. An empty
    // log gives 0 instead of wrapping below zero.
    const auto logged = log_.calls().size();
    runs_.push_back(ThreadRun{logged == 0 ? 0 : logged - 1, std::nullopt, std::nullopt});
    run = runs_.size() - 1;
  }
  // The work carries the run's index, not a reference, because a later start can make runs_
  // reallocate. It also carries this, so the object must outlive the work.
  inner_.start(std::move(name), [this, run, work = std::move(work)] {
    note(run, true);
    try {
      work();
    } catch (...) {
      // The end is noted on a throw as well, so the stretch is closed before the error goes on to
      // the inner facility.
      note(run, false);
      throw;
    }
    note(run, false);
  });
}

// The log's size is the index of the next entry, which suits both ends: a begin of 5 and three
// logged entries give an end of 8.
void ObservedThreads::note(std::size_t run, bool beginning) {
  const auto position = log_.calls().size();
  std::lock_guard lock(mutex_);
  (beginning ? runs_[run].begin : runs_[run].end) = position;
}

std::vector<ThreadRun> ObservedThreads::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

ObservedCommands::ObservedCommands(std::shared_ptr<host::CommandRunner> inner)
    : inner_(std::move(inner)) {}

// The lock is taken only once the command has answered, so outcomes stand in order of completion.
// An exception other than CommandStartError leaves no outcome.
host::CommandOutput ObservedCommands::run(const std::vector<std::string>& argv) {
  Value outcome = Value::object();
  try {
    auto output = inner_->run(argv);
    outcome["stdout"] = output.standard_output;
    outcome["stderr"] = output.error_output;
    outcome["exit_status"] = output.exit_status;
    std::lock_guard lock(mutex_);
    outcomes_.push_back(std::move(outcome));
    return output;
  } catch (const host::CommandStartError& error) {
    outcome["cannot_start"] = error.what();
    std::lock_guard lock(mutex_);
    outcomes_.push_back(std::move(outcome));
    throw;
  }
}

std::vector<Value> ObservedCommands::outcomes() const {
  std::lock_guard lock(mutex_);
  return outcomes_;
}

// A second note for the same entry replaces the first.
void RaisedCalls::note(std::size_t entry, std::string type, std::string text) {
  std::lock_guard lock(mutex_);
  raised_[entry] = {std::move(type), std::move(text)};
}

std::map<std::size_t, std::pair<std::string, std::string>> RaisedCalls::all() const {
  std::lock_guard lock(mutex_);
  return raised_;
}

ObservedConnectorCode::ObservedConnectorCode(std::shared_ptr<host::ConnectorCode> inner,
                                             const test_host::CallLog& log, RaisedCalls& raised)
    : inner_(std::move(inner)), log_(log), raised_(raised) {}

template <typename Hook>
auto ObservedConnectorCode::observed(Hook hook) {
  // The size is read before the hook runs, since the hook may log entries of its own. With 7
  // entries logged, the hook call is entry 6.
  const auto logged = log_.calls().size();
  try {
    return hook(*inner_);
  } catch (const std::exception& error) {
    if (logged > 0) raised_.note(logged - 1, embedded_host::error_name_of(error), error.what());
    throw;
  }
}

void ObservedConnectorCode::on_add_config(const Value& config, const Value& active) {
  observed([&](host::ConnectorCode& code) { code.on_add_config(config, active); });
}

void ObservedConnectorCode::on_update_config(const Value& old_config, const Value& new_config,
                                             const Value& active) {
  observed(
      [&](host::ConnectorCode& code) { code.on_update_config(old_config, new_config, active); });
}

void ObservedConnectorCode::on_delete_config(const Value& config) {
  observed([&](host::ConnectorCode& code) { code.on_delete_config(config); });
}

Value ObservedConnectorCode::verify_health(const Value& config, const Value& active) {
  return observed([&](host::ConnectorCode& code) { return code.verify_health(config, active); });
}

}  // namespace integrations::tools
