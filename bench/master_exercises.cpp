// The exercises of the remote configuration create and the remote connector install, and of
// their acknowledgement handlers, on a master whose filled agent is a remote one.
//
// As with the local exercises, both sides write the same values; a remote create stores the
// configuration as pending and leaves the count to its acknowledgement.
#include "bench/master_exercises.hpp"

#include "bench/exercise_values.hpp"
#include "bench/remote_values.hpp"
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

class StoreRemoteCreate final : public Exercise {
 public:
  explicit StoreRemoteCreate(World& world)
      : world_(world), request_(remote_create_request(world)) {}
  void prepare(std::size_t count) override {
    requests_.assign(count, request_);
    created_.assign(count, kNotCreated);
  }
  void run(std::size_t index) override {
    const auto answer =
        world_.remote_operations().create_connector_config(requests_[index], nullptr);
    expect_status(answer, host::status::HTTP_200_OK, "remote configuration create");
    created_[index] = answer.body->at("id").get<std::int64_t>();
  }
  void restore() override {
    // A pending copy is not counted, so one already gone leaves nothing to undo.
    for (const auto pk : created_) {
      if (pk == kNotCreated) continue;
      static_cast<void>(world_.host().records().delete_configuration(pk));
    }
    created_.clear();
  }

 private:
  World& world_;
  Value request_;
  std::vector<Value> requests_;
  std::vector<std::int64_t> created_;
};

// Replays the remote create with texts made in advance. The connector's name and version go along
// with each call, next to the configuration and its pending status.
class SqlRemoteCreate final : public Exercise {
 public:
  explicit SqlRemoteCreate(World& world)
      : world_(world), remote_status_(pending_status(world).dump()) {
    configuration_.name = kRemoteName;
    configuration_.config = stored_config(kRemoteHost, world.encrypted_password());
  }
  void prepare(std::size_t count) override {
    config_ids_.clear();
    // Gives the numbers -1, -2 and so on, going on across batches so that none is used twice by
    // this exercise.
    for (std::size_t i = 0; i < count; ++i) config_ids_.push_back(reproducible_uuid(-1 - next_++));
  }
  void run(std::size_t index) override {
    configuration_.config_id = config_ids_[index];
    created_.push_back(world_.replay().remote_create_configuration(
        world_.replay_target(), configuration_, world_.filled().target_connector_name,
        kFilledVersion, remote_status_));
  }
  void restore() override {
    // Discarding takes the key alone and leaves the connector's count as it is, which fits a
    // create that has not been counted.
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
      // As the remote create leaves it: the acknowledgement counts it.
      pending.counted = false;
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
    // A pending copy is not counted, so one already gone leaves nothing to undo.
    for (const auto pk : pending_) static_cast<void>(records.delete_configuration(pk));
    // Each finished create counted its configuration once.
    if (acknowledged_ > 0) {
      records.add_to_config_count(world_.filled().target_connector,
                                  -static_cast<std::int64_t>(acknowledged_));
    }
    pending_.clear();
    payloads_.clear();
    acknowledged_ = 0;
  }

 private:
  World& world_;
  Value config_;
  std::vector<std::int64_t> pending_;
  std::vector<Value> payloads_;
  std::size_t acknowledged_ = 0;
  std::int64_t next_ = 0;
};

// prepare() inserts pending rows and keeps, for each, the values that the acknowledgement will
// write; run() only replays the statements. As on the store side, indexes rise from 0 and
// restore() comes between batches.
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
      // The insert returns the row's key, by which run() finds the row to finish and restore() the
      // row to discard.
      acknowledged.pk = world_.replay().insert_pending_configuration(
          world_.replay_target(), configuration_, pending_status_);
      acknowledged.config_id = configuration_.config_id;
      acknowledged.name = configuration_.name;
      acknowledged.config = configuration_.config;
      // Identifier, name and mapping are those just inserted, so the remote status is what the
      // acknowledgement really changes in the row.
      acknowledged.remote_status = finished_status_;
      pending_.push_back(std::move(acknowledged));
    }
  }
  void run(std::size_t index) override {
    // Counting is switched on, so each run raises the connector's count by one, and restore()
    // takes that number back.
    world_.replay().acknowledge_configuration(world_.replay_target(), pending_[index],
                                              /*counted=*/true);
    acknowledged_ = index + 1;
  }
  void restore() override {
    for (const auto& configuration : pending_) {
      // Discarding leaves the count alone, which is why the finished runs are subtracted
      // separately below.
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

// --- Remote connector install: a connector package not on the agent yet, recorded in progress
// and sent; one of its own name per run, removed again afterwards.

constexpr const char* kInstalledStem = "bench-installed";

// The counter is not wrapped, so each run gets a name not used before by its exercise:
// "bench-installed-0", then "bench-installed-1". Each exercise counts from 0, so at the same
// position both sides write the same name.
std::string installed_name(std::int64_t counter) {
  return fmt::format("{}-{}", kInstalledStem, counter);
}

// The state a remote install leaves on the master's record until the agent answers.
const char* const kInstallPending = R"({"status":"in-progress"})";

// The master's record of the install of `name` as the remote install stores it.
host::Connector pending_install(const World& world, const std::string& name) {
  // Both sides build on this record: the store side takes its package names for the request or
  // saves it as a pending record, and the SQL side converts it into a stored connector. A change
  // here therefore reaches all four install exercises.
  host::Connector pending;
  pending.name = name;
  pending.version = kFilledVersion;
  pending.label = name;
  pending.agent = world.replay_target().agent_id;
  pending.status = "in-progress";
  // The same state as in `status` above, held as JSON; the two must be changed together.
  pending.remote_status = Value::parse(kInstallPending);
  pending.rpm_name = fmt::format("{}-{}", name, kFilledVersion);
  // For the name "bench-installed-3" and a version V this gives "bench-installed-3-V-1.noarch",
  // and the line above the same without "-1.noarch".
  pending.rpm_full_name = fmt::format("{}-{}-1.noarch", name, kFilledVersion);
  return pending;
}

class StoreRemoteInstall final : public Exercise {
 public:
  explicit StoreRemoteInstall(World& world) : world_(world) {}
  void prepare(std::size_t count) override {
    requests_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = installed_name(next_++);
      Value request = Value::object();
      request["name"] = name;
      request["version"] = kFilledVersion;
      request["agent"] = world_.replay_target().agent_id;
      const host::Connector pending = pending_install(world_, name);
      request["rpm_name"] = pending.rpm_name;
      request["rpm_full_name"] = pending.rpm_full_name;
      requests_.push_back(std::move(request));
    }
  }
  void run(std::size_t index) override {
    const auto answer = world_.remote_operations().connector_install(requests_[index], nullptr);
    expect_status(answer, host::status::HTTP_200_OK, "remote connector install");
    installed_.push_back(answer.body->at("id").get<std::int64_t>());
  }
  void restore() override {
    for (const auto id : installed_) world_.host().records().delete_connector(id);
    installed_.clear();
  }

 private:
  World& world_;
  std::vector<Value> requests_;
  std::vector<std::int64_t> installed_;
  std::int64_t next_ = 0;
};

// Converts each pending record into stored fields ahead of time, so that run() holds nothing but
// the replayed statements.
class SqlRemoteInstall final : public Exercise {
 public:
  explicit SqlRemoteInstall(World& world) : world_(world) {}
  void prepare(std::size_t count) override {
    // The connectors belong to one batch and are replaced here, while `installed_` is emptied only
    // by restore(), which still needs its ids.
    connectors_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      connectors_.push_back(StoredConnector::of(pending_install(world_, installed_name(next_++))));
    }
  }
  void run(std::size_t index) override {
    // The id is known only from the insert; the prepared connector does not receive it.
    installed_.push_back(
        world_.replay().remote_install_connector(world_.replay_target(), connectors_[index]));
  }
  void restore() override {
    for (const auto id : installed_) world_.replay().discard_connector(id);
    installed_.clear();
  }

 private:
  World& world_;
  std::vector<StoredConnector> connectors_;
  std::vector<std::int64_t> installed_;
  std::int64_t next_ = 0;
};

// --- Install acknowledgement: the agent reports an install finished for a connector the master
// holds in progress, one per run; the records in progress are added beforehand.

// The state the agent's install acknowledgement reports.
Value installed_status(World& world, const std::string& name) {
  // Used for the payload on the store side and for the finished row on the SQL side, so both write
  // the same message for the same name.
  return integrations::connectors::finished_status(world.host().host(),
                                                   fmt::format("Connector {} installed", name));
}

class StoreInstallAck final : public Exercise {
 public:
  explicit StoreInstallAck(World& world)
      : world_(world), schema_(Value::parse(benchmark_config_schema())) {}
  void prepare(std::size_t count) override {
    auto& records = world_.host().records();
    const std::string& agent = world_.replay_target().agent_id;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = installed_name(next_++);
      host::Connector pending = pending_install(world_, name);
      records.save_connector(pending);
      pending_.push_back(pending.id);
      // What the agent's installer reports: the package's info.json, no configurations yet.
      Value info = Value::object();
      info["name"] = name;
      info["version"] = kFilledVersion;
      info["label"] = name;
      info["config_schema"] = schema_;
      info["metadata"] = Value::object();
      Value payload = Value::object();
      payload["name"] = name;
      payload["version"] = kFilledVersion;
      payload["status"] = installed_status(world_, name);
      payload["command"] = "install";
      payload["agent"] = agent;
      payload["info"] = std::move(info);
      payloads_.push_back(std::move(payload));
    }
  }
  void run(std::size_t index) override {
    Value& payload = payloads_[index];
    Value status = payload.at("status");
    world_.operations().connector_install_ack(payload, status);
  }
  void restore() override {
    for (const auto id : pending_) world_.host().records().delete_connector(id);
    pending_.clear();
    payloads_.clear();
  }

 private:
  World& world_;
  Value schema_;
  std::vector<std::int64_t> pending_;
  std::vector<Value> payloads_;
  std::int64_t next_ = 0;
};

// Uses one record for two states: it is inserted in progress, then changed to its finished form
// and kept for run() to write.
class SqlInstallAck final : public Exercise {
 public:
  explicit SqlInstallAck(World& world)
      : world_(world), schema_(Value::parse(benchmark_config_schema())) {}
  void prepare(std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = installed_name(next_++);
      host::Connector record = pending_install(world_, name);
      // The id must be set before the second conversion below, since restore() discards the row by
      // the id kept in that copy.
      record.id = world_.replay().insert_connector(StoredConnector::of(record));
      // As the acknowledgement leaves it: installed, with the package's schema.
      record.status = "Completed";
      record.remote_status = installed_status(world_, name);
      // The schema belongs only to the finished form; the row inserted above went in without it.
      record.config_schema = schema_;
      installs_.push_back(StoredConnector::of(record));
    }
  }
  void run(std::size_t index) override {
    world_.replay().acknowledge_install(world_.replay_target(), installs_[index]);
  }
  void restore() override {
    // Covers all inserted rows, including those a shortened measurement has not acknowledged.
    for (const auto& connector : installs_) world_.replay().discard_connector(connector.id);
    installs_.clear();
  }

 private:
  World& world_;
  Value schema_;
  std::vector<StoredConnector> installs_;
  std::int64_t next_ = 0;
};

}  // namespace

// Builds a new list at each call, which lets measured_operations() move the entries into its own.
// The position in the list is the position in the report.
std::vector<MeasuredOperation> master_operations() {
  return {
      {"remote_create", "remote configuration create", &make_exercise<StoreRemoteCreate>,
       &make_exercise<SqlRemoteCreate>, WorldRole::master},
      {"config_ack", "configuration acknowledgement", &make_exercise<StoreConfigAck>,
       &make_exercise<SqlConfigAck>, WorldRole::master},
      {"remote_install", "remote connector install", &make_exercise<StoreRemoteInstall>,
       &make_exercise<SqlRemoteInstall>, WorldRole::master},
      {"install_ack", "install acknowledgement", &make_exercise<StoreInstallAck>,
       &make_exercise<SqlInstallAck>, WorldRole::master},
  };
}

}  // namespace bench
