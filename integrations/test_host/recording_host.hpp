// RecordingHost: a host that wraps any other. Each facility of its table records every call into
// a CallLog as "<facility>.<method>" with the call's arguments, raises the fault the log plans for
// that occurrence, and otherwise hands the call on to the wrapped host's facility. Objects the
// wrapped host returns (serializers, connector code) are wrapped and recorded under their kind.
// A facility the wrapped host lacks stays missing, so loading without it can be tested.
//
// The wrapped host's facilities and the log must outlive the RecordingHost, which in turn must
// outlive every module loaded from host().
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/test_host/call_log.hpp"

#include <memory>
#include <vector>

namespace integrations::test_host {

class RecordingHost {
 public:
  RecordingHost(const connectors::host::Host& inner, CallLog& log);
  ~RecordingHost();
  RecordingHost(RecordingHost&&) noexcept;
  RecordingHost& operator=(RecordingHost&&) = delete;

  // The recording facility table.
  const connectors::host::Host& host() const { return table_; }
  CallLog& log() const { return *log_; }

 private:
  struct Wrappers;

  CallLog* log_;
  std::unique_ptr<Wrappers> wrappers_;
  connectors::host::Host table_;
};

}  // namespace integrations::test_host
