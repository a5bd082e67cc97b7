// The one mechanism behind every recording wrapper: write the call into the call log as
// "<kind>.<method>" with its arguments (which raises the planned fault, if this is its occurrence),
// only then hand the call on to the wrapped object, and write down what it returned or raised.
// `Handle` is how the wrapper holds that object: a plain pointer for a host facility, an owning
// pointer for an object the host returned.
#pragma once

#include "integrations/test_host/call_log.hpp"
#include "integrations/test_host/recording_arguments.hpp"
#include "integrations/test_host/recording_results.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace integrations::test_host {

template <typename Handle>
class Recorder {
 public:
  Recorder(Handle inner, CallLog& log, std::string kind)
      : inner_(std::move(inner)), log_(&log), kind_(std::move(kind)) {}

 protected:
  // Records the call and returns its entry, for the outcome once the call is handed on.
  template <typename... Args>
  std::size_t record(std::string_view method, const Args&... args) const {
    return log_->enter(kind_ + "." + std::string(method), argument_list(args...));
  }

  // Records the call, calls `member` of the wrapped object with the same arguments and records
  // what it returned or raised.
  template <typename Member, typename... Args>
  decltype(auto) forward(std::string_view method, Member member, Args&&... args) const {
    const std::size_t entry = record(method, args...);
    return complete(entry, [&]() -> decltype(auto) {
      return std::invoke(member, *inner_, std::forward<Args>(args)...);
    });
  }

  // Runs `call` and records what it returned or raised as the outcome of the call at `entry`.
  template <typename Call>
  decltype(auto) complete(std::size_t entry, Call&& call) const {
    using Result = std::invoke_result_t<Call&&>;
    try {
      if constexpr (std::is_void_v<Result>) {
        std::forward<Call>(call)();
        log_->returned(entry, nullptr);
      } else {
        Result result = std::forward<Call>(call)();
        log_->returned(entry, result_value(result));
        return result;
      }
    } catch (const std::exception& error) {
      log_->raised(entry, error);
      throw;
    }
  }

  const Handle& inner() const { return inner_; }
  CallLog& log() const { return *log_; }

 private:
  Handle inner_;
  CallLog* log_;
  std::string kind_;
};

}  // namespace integrations::test_host
