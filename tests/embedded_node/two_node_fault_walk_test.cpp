// A fault at every host call of a round trip between a master and its agent, one at a time: each
// remote operation is run once on a fresh cluster to learn the host calls it leads to on either
// node (the master's operation and acknowledgement handler, the agent's receiver and the local
// operation it runs, the background work of both), then once for each of those calls on a fresh
// cluster with that one call failing, all its messages delivered, and then sent once more without
// a fault, as a user retries. After the faulted run and after the retry the two nodes must be
// sound, and after the retry they must have nothing left in progress and agree on the change made
// (tests/support/cluster_soundness.hpp). The walk prints how many fault points it tried and how
// many needed the retry.
#include "tests/support/cluster_soundness.hpp"
#include "tests/support/recorded_cluster.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// What one remote operation sends, and what both nodes show once it has been carried out.
struct RemoteWalk {
  const char* name;
  // Calls the operation as a client does; a retry calls it again the same way.
  std::function<void(RecordedCluster&)> send;
  // Empty when both nodes show the change made; otherwise what is missing.
  std::function<std::string(RecordedCluster&)> missing;
};

std::string state_of(const Value& remote_status) {
  const Value state =
      remote_status.is_object() ? host::entry_or(remote_status, "status") : remote_status;
  return state.is_string() ? state.get<std::string>() : state.dump();
}

std::int64_t imap_count(RecordedCluster& cluster, integrations::embedded_node::EmbeddedNode& node) {
  const auto imap = cluster.connector_on(node, "imap", "2.1.0");
  return imap ? imap->config_count : -100;
}

const std::vector<RemoteWalk>& walks() {
  static const std::vector<RemoteWalk> all{
      {"configuration create",
       [](RecordedCluster& cluster) {
         Value data = {{"config_id", "fresh"},
                       {"name", "fresh"},
                       {"connector_name", "imap"},
                       {"connector_version", "2.1.0"},
                       {"agent", "agent-7"},
                       {"config", {{"host", "new.example"}, {"password", "pw-fresh"}}}};
         cluster.remote().create_connector_config(data);
       },
       [](RecordedCluster& cluster) -> std::string {
         const auto copy = cluster.configuration_on(cluster.master, "fresh");
         const auto held = cluster.configuration_on(cluster.agent, "fresh");
         if (!copy || state_of(copy->remote_status) != "finished") return "not finished";
         if (!held) return "not on the agent";
         if (cluster.clear_config(cluster.agent, *held, cluster.schema)["password"] != "pw-fresh") {
           return "the agent's password differs";
         }
         if (imap_count(cluster, cluster.master) != 2) return "master's count not 2";
         if (imap_count(cluster, cluster.agent) != 2) return "agent's count not 2";
         return "";
       }},
      {"configuration update",
       [](RecordedCluster& cluster) {
         auto copy = cluster.configuration_on(cluster.master, "seeded");
         if (!copy) return;
         Value data = {{"name", "renamed"},
                       {"config", {{"host", "mail2.example"}, {"password", "pw-renamed"}}}};
         cluster.remote().update_connector_config(*copy, data);
       },
       [](RecordedCluster& cluster) -> std::string {
         const auto copy = cluster.configuration_on(cluster.master, "seeded");
         const auto held = cluster.configuration_on(cluster.agent, "seeded");
         if (!copy || state_of(copy->remote_status) != "finished") return "not finished";
         if (copy->name != "renamed") return "not renamed on the master";
         if (!held || held->name != "renamed") return "not renamed on the agent";
         if (cluster.clear_config(cluster.agent, *held, cluster.schema)["password"] !=
             "pw-renamed") {
           return "the agent's password not changed";
         }
         return "";
       }},
      {"configuration removal",
       [](RecordedCluster& cluster) {
         auto copy = cluster.configuration_on(cluster.master, "seeded");
         if (copy) cluster.remote().delete_connector_config(*copy);
       },
       [](RecordedCluster& cluster) -> std::string {
         if (cluster.configuration_on(cluster.master, "seeded")) return "still on the master";
         if (cluster.configuration_on(cluster.agent, "seeded")) return "still on the agent";
         if (imap_count(cluster, cluster.master) != 0) return "master's count not 0";
         if (imap_count(cluster, cluster.agent) != 0) return "agent's count not 0";
         return "";
       }},
      {"connector install",
       [](RecordedCluster& cluster) {
         Value data = {{"name", "pager"},
                       {"version", "2.0.0"},
                       {"agent", "agent-7"},
                       {"rpm_name", "tarvo-connector-pager-2.0.0"}};
         cluster.remote().connector_install(data);
       },
       [](RecordedCluster& cluster) -> std::string {
         const auto pager = cluster.connector_on(cluster.master, "pager", "2.0.0");
         const auto held = cluster.connector_on(cluster.agent, "pager", "2.0.0");
         if (!pager || state_of(pager->remote_status) != "finished") return "not finished";
         if (!held || held->status != "Completed") return "not installed on the agent";
         return "";
       }},
      {"connector detail update",
       [](RecordedCluster& cluster) {
         auto imap = cluster.connector_on(cluster.master, "imap", "2.1.0");
         if (!imap) return;
         // A detail update the agent failed leaves the master's connector failed, and the master
         // then refuses its detail updates, asking for the installation to be retried: the user
         // does so before sending the update again.
         if (state_of(imap->remote_status) == "failed") {
           Value install = {{"name", "imap"},
                            {"version", "2.1.0"},
                            {"agent", "agent-7"},
                            {"rpm_name", "tarvo-connector-imap-2.1.0"}};
           cluster.remote().connector_install(install);
           cluster.deliver_all();
           imap = cluster.connector_on(cluster.master, "imap", "2.1.0");
         }
         Value data = {{"active", false}};
         cluster.remote().connector_detail_update(data, *imap, nullptr, /*partial=*/true);
       },
       [](RecordedCluster& cluster) -> std::string {
         const auto imap = cluster.connector_on(cluster.master, "imap", "2.1.0");
         const auto held = cluster.connector_on(cluster.agent, "imap", "2.1.0");
         if (!imap || state_of(imap->remote_status) != "finished") return "not finished";
         if (imap->active) return "active on the master";
         if (!held || held->active) return "active on the agent";
         return "";
       }},
      {"connector uninstall",
       [](RecordedCluster& cluster) {
         auto imap = cluster.connector_on(cluster.master, "imap", "2.1.0");
         if (imap) cluster.remote().connector_detail_delete(*imap, false);
       },
       [](RecordedCluster& cluster) -> std::string {
         if (cluster.connector_on(cluster.master, "imap", "2.1.0")) return "still on the master";
         if (cluster.connector_on(cluster.agent, "imap", "2.1.0")) return "still on the agent";
         if (cluster.configuration_on(cluster.agent, "seeded"))
           return "its copy still on the agent";
         return "";
       }},
      {"connector health check",
       [](RecordedCluster& cluster) {
         cluster.remote().connector_health_check("seeded", "imap", "2.1.0", nullptr, "agent-7");
       },
       [](RecordedCluster& cluster) -> std::string {
         const auto requests = cluster.master.platform().records().all_execute_actions();
         if (requests.empty() || requests.back().result.is_null()) return "not answered";
         return "";
       }},
      {"agent health check",
       [](RecordedCluster& cluster) {
         cluster.remote().agent_health_check(Value::object({{"agent", "agent-7"}}));
       },
       [](RecordedCluster& cluster) -> std::string {
         const auto requests = cluster.master.platform().records().all_execute_actions();
         if (requests.empty() || requests.back().result.is_null()) return "not answered";
         return "";
       }},
      {"action execution",
       [](RecordedCluster& cluster) {
         cluster.remote().execute_connector_action(
             "seeded",
             Value::object({{"connector", "imap"}, {"version", "2.1.0"}, {"operation", "fetch"}}),
             "agent-7");
       },
       [](RecordedCluster& cluster) -> std::string {
         for (const auto& message : cluster.network.passed()) {
           if (message.name == "execute_action" && message.delivered) return "";
         }
         return "not delivered";
       }},
      {"agent upgrade",
       [](RecordedCluster& cluster) {
         cluster.remote().agent_upgrade("agent-7", Value::binary({1, 2, 3}), "upgrade-key");
       },
       [](RecordedCluster& cluster) -> std::string {
         for (const auto& message : cluster.network.passed()) {
           if (message.name == "agent_upgrade_request" && message.delivered) return "";
         }
         return "not delivered";
       }},
  };
  return all;
}

// Whether the master counts a copy, as it records it: the count must follow that record, and the
// walks' own checks say what both nodes must show once the change is made.
bool is_counted(const host::Configuration& copy) { return copy.counted; }

const std::vector<std::string> kSecrets = {"pw-seeded", "pw-fresh", "pw-renamed"};

void send_and_deliver(const RemoteWalk& walk, RecordedCluster& cluster) {
  try {
    walk.send(cluster);
  } catch (const std::exception&) {
    // The caller hears the failure; what was saved or sent stays and is delivered.
  }
  cluster.deliver_all();
}

struct FaultPoint {
  bool on_master;
  std::string call;
  int occurrence;

  std::string text() const {
    return fmt::format("{} {} #{}", on_master ? "master" : "agent", call, occurrence);
  }
};

std::vector<FaultPoint> points_of(const RemoteWalk& walk) {
  RecordedCluster clean;
  send_and_deliver(walk, clean);
  std::vector<FaultPoint> points;
  for (bool on_master : {true, false}) {
    std::map<std::string, int> seen;
    const auto& log = on_master ? clean.master_calls : clean.agent_calls;
    for (const std::string& call : log.call_names()) {
      points.push_back(FaultPoint{on_master, call, ++seen[call]});
    }
  }
  return points;
}

bool fault_fired(const RecordedCluster& cluster, const FaultPoint& point) {
  const auto& log = point.on_master ? cluster.master_calls : cluster.agent_calls;
  const auto calls = log.calls_named(point.call);
  if (calls.size() < static_cast<std::size_t>(point.occurrence)) return false;
  const Value& outcome = calls[static_cast<std::size_t>(point.occurrence) - 1].outcome;
  return outcome.is_object() && outcome.contains("raised") &&
         outcome["raised"]["text"] == "injected fault";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

class RemoteWalkTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  const RemoteWalk& walk() const { return walks()[GetParam()]; }
};

using RoundTripTest = RemoteWalkTest;
using TwoNodeFaultWalkTest = RemoteWalkTest;

TEST_P(RoundTripTest, RunWithoutAFaultEndsAgreed) {
  RecordedCluster cluster;
  send_and_deliver(walk(), cluster);
  EXPECT_EQ(walk().missing(cluster), "");
  EXPECT_EQ(joined(cluster_problems(cluster, is_counted, kSecrets)), "");
  EXPECT_EQ(joined(disagreements(cluster)), "");
}

TEST_P(TwoNodeFaultWalkTest, AFaultAtAnyHostCallOfEitherNodeLeavesThemSoundAndARetryAgreed) {
  const std::vector<FaultPoint> points = points_of(walk());
  std::size_t retried = 0;
  std::vector<std::string> failures;
  for (const FaultPoint& point : points) {
    RecordedCluster cluster;
    (point.on_master ? cluster.master_calls : cluster.agent_calls)
        .plan_fault(integrations::test_host::Fault{point.call, point.occurrence, "Error",
                                                   "injected fault"});
    send_and_deliver(walk(), cluster);
    const std::string where = "fault at " + point.text();
    if (!fault_fired(cluster, point)) {
      failures.push_back(where + ": the fault never fired");
      continue;
    }
    const auto after_fault = cluster_problems(cluster, is_counted, kSecrets);
    if (!after_fault.empty()) failures.push_back(where + ", after it: " + joined(after_fault));
    retried += !walk().missing(cluster).empty();
    send_and_deliver(walk(), cluster);
    auto after_retry = cluster_problems(cluster, is_counted, kSecrets);
    for (auto& disagreement : disagreements(cluster)) after_retry.push_back(disagreement);
    if (const std::string missing = walk().missing(cluster); !missing.empty()) {
      after_retry.push_back(missing);
    }
    if (!after_retry.empty()) {
      failures.push_back(where + ", after the retry: " + joined(after_retry));
    }
  }
  std::cout << fmt::format("[ fault walk ] {}: {} fault points, {} needed the retry\n", walk().name,
                           points.size(), retried);
  for (const auto& failure : failures) std::cout << "[ fault walk ] " << failure << "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " fault points failed; listed above";
}

std::string walk_name(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name = walks()[info.param].name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(RemoteOperations, RoundTripTest,
                         ::testing::Range<std::size_t>(0, walks().size()), walk_name);
INSTANTIATE_TEST_SUITE_P(RemoteOperations, TwoNodeFaultWalkTest,
                         ::testing::Range<std::size_t>(0, walks().size()), walk_name);

}  // namespace
