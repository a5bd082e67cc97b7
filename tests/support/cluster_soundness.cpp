// The soundness checks of a recorded master and agent.
#include "tests/support/cluster_soundness.hpp"

#include <fmt/format.h>

#include <map>
#include <set>
#include <tuple>

namespace host = integrations::connectors::host;
using host::Value;
using integrations::embedded_node::EmbeddedNode;

namespace {

// Gathers one line per finding, so a check can go on after its first failure and a test shows
// everything that is wrong at once.
class Problems {
 public:
  void add(std::string problem) { lines_.push_back(std::move(problem)); }
  // Moves the lines out, so this is the last call on a collector.
  std::vector<std::string> take() { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

// Accepts both forms a state comes in: {"status": "finished"} and the bare "finished" both give
// "finished".
Value state_of(const Value& remote_status) {
  return remote_status.is_object() ? host::entry_or(remote_status, "status") : remote_status;
}

// The comparison is case-sensitive: the capitalised "In-Progress" of an agent's connector does not
// match and is tested separately by the caller.
bool in_progress(const Value& remote_status) {
  const Value state = state_of(remote_status);
  return state == "in-progress" || state == "deletion-in-progress";
}

void check_one_copy_each(EmbeddedNode& node, const char* node_name, Problems& problems) {
  std::map<std::string, int> configurations;
  for (const auto& copy : node.platform().records().all_configurations()) {
    // Reports when the tally reaches exactly 2, so three copies of one id give one problem, not
    // two.
    if (++configurations[copy.config_id] == 2) {
      problems.add(
          fmt::format("{} holds configuration {} twice or more", node_name, copy.config_id));
    }
  }
  std::map<std::tuple<std::string, std::string, std::string>, int> connectors;
  for (const auto& connector : node.platform().records().all_connectors()) {
    // A connector is identified by name, version and agent together, so the same version on two
    // agents is no duplicate. One without an agent is filed under the empty string.
    if (++connectors[{connector.name, connector.version, connector.agent.value_or("")}] == 2) {
      problems.add(fmt::format("{} holds connector {} {} twice or more", node_name, connector.name,
                               connector.version));
    }
  }
}

// The nodes count by different rules: the agent counts each configuration it holds, the master
// just the copies that is_counted accepts. With a rule that leaves out pending copies, three
// copies of which one is pending must give a master count of 2.
void check_counts(RecordedCluster& cluster, const CountedCopy& is_counted, Problems& problems) {
  for (const auto& connector : cluster.agent.platform().records().all_connectors()) {
    const auto copies =
        cluster.agent.platform().records().configurations_of_connector(connector.id);
    // The cast keeps the comparison between signed values, so a count that had dropped to -1 is
    // reported as such and not converted to a huge unsigned number.
    if (connector.config_count != static_cast<std::int64_t>(copies.size())) {
      problems.add(fmt::format("agent's {} counts {} for {} configurations", connector.name,
                               connector.config_count, copies.size()));
    }
  }
  for (const auto& connector : cluster.master.platform().records().all_connectors()) {
    std::int64_t counted = 0;
    for (const auto& copy :
         cluster.master.platform().records().configurations_of_connector(connector.id)) {
      counted += is_counted(copy);
    }
    if (connector.config_count != counted) {
      problems.add(fmt::format("master's {} counts {} for {} counted copies", connector.name,
                               connector.config_count, counted));
    }
  }
}

void check_nothing_in_progress(RecordedCluster& cluster, Problems& problems) {
  auto& master = cluster.master.platform().records();
  for (const auto& connector : master.all_connectors()) {
    if (in_progress(connector.remote_status)) {
      problems.add(fmt::format("master's connector {} left {}", connector.name,
                               connector.remote_status.dump()));
    }
  }
  for (const auto& copy : master.all_configurations()) {
    if (in_progress(copy.remote_status)) {
      problems.add(fmt::format("master's configuration {} left {}", copy.config_id,
                               copy.remote_status.dump()));
    }
  }
  // Actions and upgrades are answered outside the module; health checks by the agent.
  for (const auto& request : master.all_execute_actions()) {
    if (request.action == "health_check" && in_progress(request.remote_status)) {
      problems.add(fmt::format("master's health request {} left {}", request.id,
                               request.remote_status.dump()));
    }
  }
  // On the agent it is the connector's own status that tells whether work is unfinished, not
  // remote_status as on the master.
  for (const auto& connector : cluster.agent.platform().records().all_connectors()) {
    if (connector.status == "In-Progress" || in_progress(connector.status)) {
      problems.add(fmt::format("agent's connector {} left {}", connector.name, connector.status));
    }
  }
}

// Starts from what the master shows as finished and looks for its counterpart on the agent.
// Something the agent alone holds is therefore not reported here.
void check_finished_matches_agent(RecordedCluster& cluster, Problems& problems) {
  auto& master = cluster.master.platform().records();
  for (const auto& copy : master.all_configurations()) {
    // Any other state, such as a failed update, makes no promise about what the agent holds, so
    // there is nothing to compare.
    if (state_of(copy.remote_status) != "finished") continue;
    const auto held = cluster.configuration_on(cluster.agent, copy.config_id);
    if (!held) {
      problems.add(fmt::format("master shows {} finished; the agent has no copy", copy.config_id));
      continue;
    }
    // Each node gives its records ids of its own, so the owners are looked up on their own node
    // and then compared by name and version, never by id.
    const auto owner = master.connectors_with_id(host::value_or_none(copy.connector));
    const auto held_owner =
        cluster.agent.platform().records().connectors_with_id(host::value_or_none(held->connector));
    // The empty tests come first, so that front() is not called on an empty list.
    if (owner.empty() || held_owner.empty() || owner.front().name != held_owner.front().name ||
        owner.front().version != held_owner.front().version) {
      problems.add(fmt::format("{} belongs to other connectors on the two nodes", copy.config_id));
      continue;
    }
    // The master's schema is used to read both copies, so they are compared under the same rules.
    const Value schema = owner.front().config_schema;
    if (copy.name != held->name || cluster.clear_config(cluster.master, copy, schema) !=
                                       cluster.clear_config(cluster.agent, *held, schema)) {
      problems.add(
          fmt::format("master shows {} finished; the agent's copy differs", copy.config_id));
    }
  }
  for (const auto& connector : master.all_connectors()) {
    // Limits the check to the agent of this cluster. A connector without an agent compares unequal
    // to the name and is skipped too.
    if (connector.agent != "agent-7" || state_of(connector.remote_status) != "finished") continue;
    const auto held = cluster.connector_on(cluster.agent, connector.name, connector.version);
    if (!held) {
      problems.add(fmt::format("master shows {} finished; the agent has none", connector.name));
    } else if (held->status != "Completed") {
      // Details are another matter: the master saves them before it sends them, with no pending
      // state, so they may differ until the agent acknowledges.
      problems.add(
          fmt::format("master shows {} finished; the agent's is {}", connector.name, held->status));
    }
  }
}

// Secrets must not be empty, since an empty string is found in any text and each message would be
// reported.
void check_secrets_kept(RecordedCluster& cluster, const std::vector<std::string>& secrets,
                        Problems& problems) {
  for (const std::string& secret : secrets) {
    for (auto [node, name] : {std::pair{&cluster.master, "master"}, {&cluster.agent, "agent"}}) {
      for (const auto& message : node->platform().bus().messages()) {
        // Searching the dumped text finds a secret at any depth, in keys as well as values. JSON
        // escapes quotes and backslashes, so a secret containing them would not match; test
        // secrets need plain characters.
        if (message.fields.dump().find(secret) != std::string::npos) {
          problems.add(
              fmt::format("{}'s bus carried {} in clear ({})", name, secret, message.kind));
        }
      }
    }
    for (const auto& message : cluster.network.passed()) {
      if (message.payload.dump().find(secret) != std::string::npos) {
        problems.add(fmt::format("{} carried {} in clear", message.name, secret));
      }
    }
    if (cluster.master_log->str().find(secret) != std::string::npos) {
      problems.add("the master logged " + secret);
    }
    if (cluster.agent_log->str().find(secret) != std::string::npos) {
      problems.add("the agent logged " + secret);
    }
  }
}

}  // namespace

// These rules hold at any step, even with requests under way, so a test can ask after each one. An
// empty result means that no rule was broken.
std::vector<std::string> cluster_problems(RecordedCluster& cluster, const CountedCopy& is_counted,
                                          const std::vector<std::string>& secrets) {
  Problems problems;
  check_one_copy_each(cluster.master, "master", problems);
  check_one_copy_each(cluster.agent, "agent", problems);
  check_counts(cluster, is_counted, problems);
  check_secrets_kept(cluster, secrets, problems);
  return problems.take();
}

// Meant for a cluster that has settled: a request still awaiting its acknowledgement is a normal
// state in between, yet would be listed here as left in progress.
std::vector<std::string> disagreements(RecordedCluster& cluster) {
  Problems problems;
  check_nothing_in_progress(cluster, problems);
  check_finished_matches_agent(cluster, problems);
  return problems.take();
}
