// The one mechanism behind every recording wrapper: write the call into the call log as
// "<kind>.<method>" with its arguments (which raises the planned fault, if this is its occurrence),
// and only then hand the call on to the wrapped object. `Handle` is how the wrapper holds that
// object: a plain pointer for a host facility, an owning pointer for an object the host returned.
#pragma once

#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_arguments.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace integrations::test_host {

template <typename Handle>
class Recorder {
 public:
  Recorder(Handle inner, CallLog& log, std::string kind)
      : inner_(std::move(inner)), log_(&log), kind_(std::move(kind)) {}

 protected:
  template <typename... Args>
  void record(std::string_view method, const Args&... args) const {
    log_->enter(kind_ + "." + std::string(method), argument_list(args...));
  }

  // Records the call, then calls `member` of the wrapped object with the same arguments.
  template <typename Member, typename... Args>
  decltype(auto) forward(std::string_view method, Member member, Args&&... args) const {
    record(method, args...);
    return std::invoke(member, *inner_, std::forward<Args>(args)...);
  }

  const Handle& inner() const { return inner_; }
  CallLog& log() const { return *log_; }

 private:
  Handle inner_;
  CallLog* log_;
  std::string kind_;
};

}  // namespace integrations::test_host
