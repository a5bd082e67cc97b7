// The exercises of the remote configuration create and of the configuration acknowledgement
// handler, on a master whose filled agent is a remote one.
//
// As with the local exercises, both sides write the same values; a remote create stores the
// configuration as pending and leaves the count to its acknowledgement.
#include "bench/master_exercises.hpp"

#include "bench/exercise_values.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/node_messages.hpp"
#include "integrations/connectors/remote_operations/remote_operations.hpp"
#include "integrations/embedded_host/record_rendering.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace bench {

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// --- Remote configuration create: a new configuration for the agent, stored pending and sent;
// removed again afterwards.

constexpr const char* kRemoteHost = "remote.example.com";
constexpr const char* kRemoteName = "bench-remote";

Value remote_create_request(const World& world) {
  Value request = Value::object();
  request["name"] = kRemoteName;
  request["connector_name"] = world.filled().target_connector_name;
  request["connector_version"] = kFilledVersion;
  request["agent"] = world.replay_target().agent_id;
  request["config"] = measured_config(kRemoteHost, kClearPassword);
  return request;
}

// The state a remote create leaves on the master's copy until the agent answers.
Value pending_status(const World& world) {
  return integrations::connectors::status_record(
      "in-progress",
      fmt::format("Configuration has been published to agent {}", world.replay_target().agent_id));
}

// The state the agent's create acknowledgement reports.
Value acknowledged_status(World& world) {
  return integrations::connectors::finished_status(
      world.host().host(), fmt::format("Connector {} version {} as been configured successfully",
                                       world.filled().target_connector_name, kFilledVersion));
}

class StoreRemoteCreate final : public Exercise {
 public:
  explicit StoreRemoteCreate(World& world)
      : world_(world), request_(remote_create_request(world)) {}
  void prepare(std::size_t count) override { requests_.assign(count, request_); }
  void run(std::size_t index) override {
    const auto answer =
        world_.remote_operations().create_connector_config(requests_[index], nullptr);
    expect_status(answer, host::status::HTTP_200_OK, "remote configuration create");
    created_.push_back(answer.body->at("id").get<std::int64_t>());
  }
  void restore() override {
    for (const auto pk : created_) world_.host().records().delete_configuration(pk);
    created_.clear();
    world_.host().bus().clear();
  }

 private:
  World& world_;
  Value request_;
  std::vector<Value> requests_;
  std::vector<std::int64_t> created_;
};

class SqlRemoteCreate final : public Exercise {
 public:
  explicit SqlRemoteCreate(World& world)
      : world_(world), remote_status_(pending_status(world).dump()) {
    configuration_.name = kRemoteName;
    configuration_.config = stored_config(kRemoteHost, world.encrypted_password());
  }
  void prepare(std::size_t count) override {
    config_ids_.clear();
    for (std::size_t i = 0; i < count; ++i) config_ids_.push_back(reproducible_uuid(-1 - next_++));
  }
  void run(std::size_t index) override {
    configuration_.config_id = config_ids_[index];
    created_.push_back(world_.replay().remote_create_configuration(
        world_.replay_target(), configuration_, world_.filled().target_connector_name,
        kFilledVersion, remote_status_));
  }
  void restore() override {
    for (const auto pk : created_) world_.replay().discard_configuration(pk);
    created_.clear();
  }

 private:
  World& world_;
  std::string remote_status_;
  NewConfiguration configuration_;
  std::vector<std::string> config_ids_;
  std::vector<std::int64_t> created_;
  std::int64_t next_ = 0;
};

// --- Configuration acknowledgement: the agent reports a create finished for a configuration the
// master holds as pending, one per run; the pending ones are added beforehand.

class StoreConfigAck final : public Exercise {
 public:
  explicit StoreConfigAck(World& world)
      : world_(world),
        config_(Value::parse(stored_config(kRemoteHost, world.encrypted_password()))) {}
  void prepare(std::size_t count) override {
    auto& records = world_.host().records();
    const std::string& agent = world_.replay_target().agent_id;
    for (std::size_t i = 0; i < count; ++i) {
      host::Configuration pending;
      pending.config_id = reproducible_uuid(-1 - next_++);
      pending.name = kRemoteName;
      pending.config = config_;
      pending.connector = world_.filled().target_connector;
      pending.agent = agent;
      pending.remote_status = pending_status(world_);
      records.save_configuration(pending);
      pending_.push_back(pending.pk);
      // The agent's own copy, as its create acknowledges it: its key and its connector's are
      // the agent's (the same numbers here, both stores being filled alike).
      host::Configuration own = pending;
      own.remote_status = nullptr;
      Value payload = integrations::embedded_host::render_configuration(own);
      payload["connector_name"] = world_.filled().target_connector_name;
      payload["connector_version"] = kFilledVersion;
      payload["status"] = acknowledged_status(world_);
      payloads_.push_back(std::move(payload));
    }
  }
  void run(std::size_t index) override {
    Value& payload = payloads_[index];
    const Value status = payload.at("status");
    world_.operations().connector_config_ack(payload, status,
                                             integrations::connectors::verb::kPost);
    acknowledged_ = index + 1;
  }
  void restore() override {
    auto& records = world_.host().records();
    for (const auto pk : pending_) records.delete_configuration(pk);
    // Each finished create counted its configuration once.
    if (acknowledged_ > 0) {
      records.add_to_config_count(world_.filled().target_connector,
                                  -static_cast<std::int64_t>(acknowledged_));
    }
    pending_.clear();
    payloads_.clear();
    acknowledged_ = 0;
    world_.host().bus().clear();
  }

 private:
  World& world_;
  Value config_;
  std::vector<std::int64_t> pending_;
  std::vector<Value> payloads_;
  std::size_t acknowledged_ = 0;
  std::int64_t next_ = 0;
};

class SqlConfigAck final : public Exercise {
 public:
  explicit SqlConfigAck(World& world)
      : world_(world),
        pending_status_(pending_status(world).dump()),
        finished_status_(acknowledged_status(world).dump()) {
    configuration_.name = kRemoteName;
    configuration_.config = stored_config(kRemoteHost, world.encrypted_password());
  }
  void prepare(std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      configuration_.config_id = reproducible_uuid(-1 - next_++);
      ChangedConfiguration acknowledged;
      acknowledged.pk = world_.replay().insert_pending_configuration(
          world_.replay_target(), configuration_, pending_status_);
      acknowledged.config_id = configuration_.config_id;
      acknowledged.name = configuration_.name;
      acknowledged.config = configuration_.config;
      acknowledged.remote_status = finished_status_;
      pending_.push_back(std::move(acknowledged));
    }
  }
  void run(std::size_t index) override {
    world_.replay().acknowledge_configuration(world_.replay_target(), pending_[index],
                                              /*counted=*/true);
    acknowledged_ = index + 1;
  }
  void restore() override {
    for (const auto& configuration : pending_) {
      world_.replay().discard_configuration(configuration.pk);
    }
    if (acknowledged_ > 0) {
      world_.replay().add_to_config_count(world_.replay_target(),
                                          -static_cast<std::int64_t>(acknowledged_));
    }
    pending_.clear();
    acknowledged_ = 0;
  }

 private:
  World& world_;
  std::string pending_status_;
  std::string finished_status_;
  NewConfiguration configuration_;
  std::vector<ChangedConfiguration> pending_;
  std::size_t acknowledged_ = 0;
  std::int64_t next_ = 0;
};

template <typename Kind>
std::unique_ptr<Exercise> make(World& world) {
  return std::make_unique<Kind>(world);
}

}  // namespace

std::vector<MeasuredOperation> master_operations() {
  return {
      {"remote_create", "remote configuration create", &make<StoreRemoteCreate>,
       &make<SqlRemoteCreate>, WorldRole::master},
      {"config_ack", "configuration acknowledgement", &make<StoreConfigAck>, &make<SqlConfigAck>,
       WorldRole::master},
  };
}

}  // namespace bench
