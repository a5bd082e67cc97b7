// The configuration create's round trip: the master stores a pending copy and sends it, the
// agent's receiver creates the configuration on the agent, and the agent's acknowledgement
// finishes and counts the master's copy. Each run delivers everything its request caused before
// it returns; the restore checks that every copy finished, so that no failed round trip counts.
#include "bench/round_trip_exercises.hpp"

#include "bench/remote_values.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace bench {

namespace {

namespace host = integrations::connectors::host;
using host::Value;

class StoreRoundTrip final : public Exercise {
 public:
  explicit StoreRoundTrip(World& world) : world_(world), request_(remote_create_request(world)) {}
  void prepare(std::size_t count) override { requests_.assign(count, request_); }
  void run(std::size_t index) override {
    const auto answer =
        world_.remote_operations().create_connector_config(requests_[index], nullptr);
    expect_status(answer, host::status::HTTP_200_OK, "remote configuration create");
    created_.emplace_back(answer.body->at("id").get<std::int64_t>(),
                          answer.body->at("config_id").get<std::string>());
    world_.network().deliver_pending();
  }
  void restore() override {
    auto& master = world_.host().records();
    auto& agent = world_.peer().host().records();
    const std::string& agent_id = world_.replay_target().agent_id;
    const auto connector = world_.filled().target_connector;
    std::string unfinished;
    for (const auto& [pk, config_id] : created_) {
      const auto copy = master.configuration_with_pk(pk);
      if (!copy || host::entry_or(copy->remote_status, "status") != "finished") {
        unfinished = fmt::format("the round trip left the master's copy of {} at {}", config_id,
                                 copy ? copy->remote_status.dump() : "nothing");
        continue;
      }
      // Each count follows the rows that went, so that it stays true to its store.
      if (master.delete_configuration(pk)) master.add_to_config_count(connector, -1);
      for (const auto& own : agent.configurations_with_config_id_and_agent(config_id, agent_id)) {
        if (agent.delete_configuration(own.pk)) agent.add_to_config_count(connector, -1);
      }
    }
    created_.clear();
    if (!unfinished.empty()) throw std::runtime_error(unfinished);
  }

 private:
  World& world_;
  Value request_;
  std::vector<Value> requests_;
  std::vector<std::pair<std::int64_t, std::string>> created_;
};

class SqlRoundTrip final : public Exercise {
 public:
  // Both status texts are serialized once here, so a run only binds finished strings.
  explicit SqlRoundTrip(World& world)
      : world_(world),
        pending_status_(pending_status(world).dump()),
        finished_status_(acknowledged_status(world).dump()) {
    configuration_.name = kRemoteName;
    configuration_.config = stored_config(kRemoteHost, world.encrypted_password());
  }
  void prepare(std::size_t count) override {
    config_ids_.clear();
    // next_ is not reset between calls, so ids do not repeat across batches: after a first batch
    // of three took -1, -2 and -3, the next one starts at -4.
    for (std::size_t i = 0; i < count; ++i) config_ids_.push_back(reproducible_uuid(-1 - next_++));
  }
  void run(std::size_t index) override {
    const std::string& connector_name = world_.filled().target_connector_name;
    configuration_.config_id = config_ids_[index];
    // The master stores its pending copy and sends it.
    const std::int64_t copy = world_.replay().remote_create_configuration(
        world_.replay_target(), configuration_, connector_name, kFilledVersion, pending_status_);
    // The agent creates its own.
    World& agent = world_.peer();
    // Holds the master's key first and the agent's second; restore needs each for its own
    // database.
    created_.emplace_back(
        copy, agent.replay().receive_configuration(agent.replay_target(), configuration_,
                                                   connector_name, kFilledVersion));
    // The master applies the acknowledgement.
    ChangedConfiguration acknowledged;
    // The acknowledgement rewrites the whole row by its key, so every value it should keep is
    // filled in again here.
    acknowledged.pk = copy;
    acknowledged.config_id = configuration_.config_id;
    acknowledged.name = configuration_.name;
    acknowledged.config = configuration_.config;
    acknowledged.remote_status = finished_status_;
    world_.replay().acknowledge_configuration(world_.replay_target(), acknowledged,
                                              /*counted=*/true);
  }
  void restore() override {
    World& agent = world_.peer();
    for (const auto& [copy, own] : created_) {
      // discard_configuration removes only the row, so the count added by the acknowledgement is
      // taken off separately. On the agent remove_configuration does both.
      world_.replay().discard_configuration(copy);
      world_.replay().add_to_config_count(world_.replay_target(), -1);
      agent.replay().remove_configuration(agent.replay_target(), own);
    }
    created_.clear();
  }

 private:
  World& world_;
  std::string pending_status_;
  std::string finished_status_;
  NewConfiguration configuration_;
  std::vector<std::string> config_ids_;
  std::vector<std::pair<std::int64_t, std::int64_t>> created_;
  std::int64_t next_ = 0;
};

}  // namespace

// Pairs the two exercises under one label, the operations first and the SQL second.
std::vector<MeasuredOperation> round_trip_operations() {
  return {
      {"round_trip", "configuration create round trip", &make_exercise<StoreRoundTrip>,
       &make_exercise<SqlRoundTrip>, WorldRole::round_trip},
  };
}

}  // namespace bench
