// The record of every host call the module makes, in order, with its outcome, the plan of faults
// to inject ("make the Nth call of this name fail with this error type and text") and of
// interleavings ("just before the Nth call of this name reaches the host, let this happen
// elsewhere"). Shared by every recording facility of one test host. Thread-safe: background
// threads call the host too.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace integrations::test_host {

using connectors::host::Value;

// One host call: "<facility>.<method>" (the facility as named in host::Host, or the returned
// object's kind: "configuration_serializer", "connector_detail_serializer", "connector_code"),
// its arguments as a list, and its outcome once it has one: {"result": what it returned, none
// for nothing} or {"raised": {"type": the error's type name, "text": its text}}, a planned fault
// included. None while the call runs.
struct RecordedCall {
  std::string name;
  Value arguments = Value::array();
  Value outcome = nullptr;
};

// Make the `occurrence`-th call (counting from 1) named `call` raise `error_type` with `text`.
// The error types are those of test_host::raise_error_by_name. A fault fires once at most.
struct Fault {
  std::string call;
  int occurrence = 1;
  std::string error_type = "Error";
  std::string text;
};

// Run `action` when the `occurrence`-th call (counting from 1) named `call` has been recorded
// and before it reaches the wrapped host: another writer's change between two host calls. An
// interleaving runs once at most.
struct Interleaving {
  std::string call;
  int occurrence = 1;
  std::function<void()> action;
};

// Occurrences count the calls recorded since the log was made or last cleared, so a plan made
// after clear() counts from there.
class CallLog {
 public:
  // Records the call and returns its entry, which counts every call since the log was made; runs
  // the planned interleaving and then raises the planned fault, as the call's outcome, when this
  // call is the planned occurrence.
  std::size_t enter(const std::string& name, Value arguments);
  // The outcome of the call at `entry`; an entry cleared away since is left alone.
  void returned(std::size_t entry, Value result);
  void raised(std::size_t entry, const std::exception& error);

  // Adds a fault; an unknown error type raises std::invalid_argument at once.
  void plan_fault(Fault fault);
  // Adds an interleaving; its action must not call the recording host.
  void plan_interleaving(Interleaving interleaving);

  std::vector<RecordedCall> calls() const;
  std::vector<RecordedCall> calls_named(const std::string& name) const;
  std::vector<std::string> call_names() const;
  // Starts the count again: forgets the recorded calls and the faults and interleavings that have
  // already fired, which therefore never fire again. Those planned but not yet fired stay planned,
  // their occurrence now counted from this clear, so a test that plans one per pass and clears
  // between passes sees each pass's own plan fire in that pass.
  void clear();

 private:
  template <typename Plan>
  struct Planned {
    Plan plan;
    bool fired = false;
  };

  void set_outcome(std::size_t entry, Value outcome);

  mutable std::mutex mutex_;
  std::vector<RecordedCall> calls_;
  std::size_t cleared_ = 0;  // entries before calls_.front()
  std::vector<Planned<Fault>> faults_;
  std::vector<Planned<Interleaving>> interleavings_;
};

}  // namespace integrations::test_host
