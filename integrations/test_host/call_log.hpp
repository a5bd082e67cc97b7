// The record of every host call the module makes, in order, and the plan of faults to inject:
// "make the Nth call of this name fail with this error type and text". Shared by every recording
// facility of one test host. Thread-safe: background threads call the host too.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace integrations::test_host {

using connectors::host::Value;

// One host call: "<facility>.<method>" (the facility as named in host::Host, or the returned
// object's kind: "configuration_serializer", "connector_detail_serializer", "connector_code"),
// and its arguments as a list.
struct RecordedCall {
  std::string name;
  Value arguments = Value::array();
};

// Make the `occurrence`-th call (counting from 1) named `call` raise `error_type` with `text`.
// The error types are those of embedded_host::raise_error_by_name.
struct Fault {
  std::string call;
  int occurrence = 1;
  std::string error_type = "Error";
  std::string text;
};

class CallLog {
 public:
  // Records the call, then raises the planned fault when this call is the planned occurrence.
  void enter(const std::string& name, Value arguments);

  // Adds a fault; an unknown error type raises std::invalid_argument at once.
  void plan_fault(Fault fault);

  std::vector<RecordedCall> calls() const;
  std::vector<RecordedCall> calls_named(const std::string& name) const;
  std::vector<std::string> call_names() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedCall> calls_;
  std::vector<Fault> faults_;
};

}  // namespace integrations::test_host
