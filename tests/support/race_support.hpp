// What the race tests share: a quiet node of their own, and two pieces of work released at the
// same moment on threads of their own.
#pragma once

#include "integrations/embedded_host/embedded_host.hpp"
#include "integrations/test_host/scripted_commands.hpp"

#include <spdlog/sinks/null_sink.h>

#include <functional>
#include <latch>
#include <memory>
#include <thread>

namespace race_support {

// A node with its records in memory, background work run when the test asks, scripted package
// commands and no log: the races' outcome is read from its records and bus.
inline integrations::embedded_host::EmbeddedHostOptions quiet_node_options() {
  integrations::embedded_host::EmbeddedHostOptions options;
  options.database = ":memory:";
  options.threads = integrations::embedded_host::ThreadMode::deferred;
  options.command_runner = std::make_shared<integrations::test_host::ScriptedCommandRunner>();
  options.log_sink = std::make_shared<spdlog::sinks::null_sink_mt>();
  return options;
}

// Runs both on threads of their own, released at the same moment, and waits for both.
inline void side_by_side(const std::function<void()>& first, const std::function<void()>& second) {
  std::latch start(2);
  auto run = [&start](const std::function<void()>& work) {
    start.arrive_and_wait();
    work();
  };
  std::thread one(run, std::cref(first));
  std::thread two(run, std::cref(second));
  one.join();
  two.join();
}

}  // namespace race_support
