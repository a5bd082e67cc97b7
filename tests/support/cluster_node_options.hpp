// The options of one node of the tests' clusters: its own agent and role, the cluster's password
// key, records in memory, background work run when the test asks, and its log in a stream the
// test reads.
#pragma once

#include "integrations/connectors/host/command_runner.hpp"
#include "integrations/embedded_host/embedded_host.hpp"

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace cluster_support {

inline integrations::embedded_host::EmbeddedHostOptions node_options(
    const std::string& self_id, bool lw_agent, const std::string& key,
    const std::shared_ptr<std::ostringstream>& log,
    std::shared_ptr<integrations::connectors::host::CommandRunner> commands) {
  integrations::embedded_host::EmbeddedHostOptions options;
  options.settings = integrations::connectors::host::Value::object({{"SELF_ID", self_id},
                                                                    {"LW_AGENT", lw_agent},
                                                                    {"PASSWORD_KEY", key},
                                                                    {"DATABASE", ":memory:"}});
  options.threads = integrations::embedded_host::ThreadMode::deferred;
  options.command_runner = std::move(commands);
  options.log_sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*log);
  return options;
}

}  // namespace cluster_support
