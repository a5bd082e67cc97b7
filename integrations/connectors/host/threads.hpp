// Background threads. The module starts one for each package install or removal and never joins
// it; going through this facility lets a host decide when the work runs.
#pragma once

#include <functional>
#include <string>

namespace integrations::connectors::host {

class Threads {
 public:
  virtual ~Threads() = default;
  // Starts `work` on a new thread named `name`. A thread that cannot be started raises
  // std::system_error; `work` must not let an error escape. Thread-safe.
  virtual void start(std::string name, std::function<void()> work) = 0;
};

}  // namespace integrations::connectors::host
