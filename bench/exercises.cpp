// The exercises of the local configuration create, update and delete and the connector detail
// update, and the list of every measured operation.
//
// Both sides of an exercise write the same values: the same names and texts, a configuration
// mapping of the same keys in the same order, and a password sealed to a text of the same length
// (the store seals it afresh, the replay binds one sealed beforehand).
#include "bench/exercises.hpp"

#include "bench/exercise_values.hpp"
#include "bench/master_exercises.hpp"
#include "bench/round_trip_exercises.hpp"

#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"

#include <fmt/format.h>

#include <optional>
#include <stdexcept>

namespace bench {

namespace {

namespace host = integrations::connectors::host;
using host::Value;

// The counter's parity picks the ending, so successive counters 0, 1, 2 give "stem-0", "stem-1",
// "stem-0". Neighbouring runs thus write different texts of one length. Callers keep the counter
// across batches, so after a batch of three the next one begins with "stem-1".
std::string alternating(const char* stem, std::size_t counter) {
  return fmt::format("{}-{}", stem, counter % 2);
}

// --- Configuration create: a new configuration, not the default; removed again afterwards.

constexpr const char* kCreatedHost = "created.example.com";
// Several records can bear this name at once until restore() removes them; they are told apart by
// identifier and key.
constexpr const char* kCreatedName = "bench-created";

class StoreCreate final : public Exercise {
 public:
  explicit StoreCreate(World& world) : world_(world) {
    request_["connector"] = world.filled().target_connector;
    request_["name"] = kCreatedName;
    request_["config"] = measured_config(kCreatedHost, kClearPassword);
  }
  void prepare(std::size_t count) override {
    requests_.assign(count, request_);
    created_.assign(count, kNotCreated);
  }
  void run(std::size_t index) override {
    const auto answer = world_.operations().create_connector_config(requests_[index], nullptr);
    expect_status(answer, host::status::HTTP_201_CREATED, "configuration create");
    created_[index] = answer.body->at("id").get<std::int64_t>();
  }
  void restore() override {
    auto& records = world_.host().records();
    // The count follows the rows that went, so that it stays true to the store.
    for (const auto pk : created_) {
      if (pk != kNotCreated && records.delete_configuration(pk)) {
        records.add_to_config_count(world_.filled().target_connector, -1);
      }
    }
    created_.clear();
  }

 private:
  World& world_;
  Value request_ = Value::object();
  std::vector<Value> requests_;
  std::vector<std::int64_t> created_;
};

// Replays the same create as SQL. One configuration object, with its text and sealed password
// ready, serves all runs; run() changes only its identifier.
class SqlCreate final : public Exercise {
 public:
  explicit SqlCreate(World& world) : world_(world) {
    configuration_.name = kCreatedName;
    configuration_.config = stored_config(kCreatedHost, world.encrypted_password());
  }
  void prepare(std::size_t count) override {
    // The identifiers the operation would generate, made before the measured runs.
    config_ids_.clear();
    // Counter values 0, 1, 2 give the numbers -1, -2, -3. The counter is not set back between
    // batches, so this exercise does not pass the same number twice.
    for (std::size_t i = 0; i < count; ++i) config_ids_.push_back(reproducible_uuid(-1 - next_++));
  }
  void run(std::size_t index) override {
    configuration_.config_id = config_ids_[index];
    created_.push_back(
        world_.replay().create_configuration(world_.replay_target(), configuration_));
  }
  void restore() override {
    // Goes by the keys the inserts returned, so only rows that this exercise added are removed.
    for (const auto pk : created_) world_.replay().remove_configuration(world_.replay_target(), pk);
    created_.clear();
  }

 private:
  World& world_;
  NewConfiguration configuration_;
  std::vector<std::string> config_ids_;
  std::vector<std::int64_t> created_;
  std::int64_t next_ = 0;
};

// --- Configuration update: the connector's default configuration, renamed back and forth, kept
// the default, its password kept by sending the mask.

constexpr const char* kUpdatedHost = "updated.example.com";
constexpr const char* kUpdatedName = "bench-updated";

class StoreUpdate final : public Exercise {
 public:
  explicit StoreUpdate(World& world) : world_(world) {
    auto found = world.host().records().configuration_with_pk(world.filled().target_configuration);
    if (!found) throw std::runtime_error("the target configuration is missing");
    instance_ = std::move(*found);
  }
  void prepare(std::size_t count) override {
    requests_.clear();
    for (std::size_t i = 0; i < count; ++i) {
      Value request = Value::object();
      request["connector"] = world_.filled().target_connector;
      request["config_id"] = instance_.config_id;
      request["name"] = alternating(kUpdatedName, next_++);
      request["default"] = true;
      request["config"] = measured_config(kUpdatedHost, kMaskedPassword);
      requests_.push_back(std::move(request));
    }
  }
  void run(std::size_t index) override {
    const auto answer =
        world_.operations().update_connector_config(instance_, requests_[index], false, nullptr);
    expect_status(answer, host::status::HTTP_200_OK, "configuration update");
  }
  void restore() override {}

 private:
  World& world_;
  host::Configuration instance_;
  std::vector<Value> requests_;
  std::size_t next_ = 0;
};

// The constructor fills in all that stays the same across runs; run() sets just the name before it
// replays the update.
class SqlUpdate final : public Exercise {
 public:
  explicit SqlUpdate(World& world) : world_(world) {
    RawStatement select(world.baseline_connection(),
                        "SELECT config_id FROM configurations WHERE pk = ?");
    select.bind_int(1, world.filled().target_configuration);
    if (!select.step()) throw std::runtime_error("the target configuration is missing");
    // The view points into the statement's current row, so it is copied into a string before the
    // reset below ends that row.
    configuration_.config_id = std::string(select.column_text(0));
    // A row was found, so step() has not reset the statement itself; this ends the read on the
    // shared connection before the constructor goes on.
    select.reset();
    configuration_.pk = world.filled().target_configuration;
    configuration_.is_default = true;
    configuration_.config = stored_config(kUpdatedHost, world.encrypted_password());
    configuration_.remote_status = "{}";
  }
  void prepare(std::size_t count) override {
    names_.clear();
    // Formatted beforehand, so that the measured run only assigns a finished name.
    for (std::size_t i = 0; i < count; ++i) names_.push_back(alternating(kUpdatedName, next_++));
  }
  void run(std::size_t index) override {
    configuration_.name = names_[index];
    world_.replay().update_configuration(world_.replay_target(), configuration_);
  }
  // The runs change one row in place, so the store keeps its size without any undoing.
  void restore() override {}

 private:
  World& world_;
  ChangedConfiguration configuration_;
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

// --- Configuration delete: configurations added to the connector beforehand, one per run.

constexpr const char* kDeletedHost = "deleted.example.com";
// Shared by all the records added for deletion; each has an identifier of its own.
constexpr const char* kDeletedName = "bench-deleted";

class StoreDelete final : public Exercise {
 public:
  explicit StoreDelete(World& world)
      : world_(world),
        config_(Value::parse(stored_config(kDeletedHost, world.encrypted_password()))) {}
  void prepare(std::size_t count) override {
    auto& records = world_.host().records();
    for (std::size_t i = 0; i < count; ++i) {
      host::Configuration configuration;
      configuration.config_id = reproducible_uuid(-1 - next_++);
      configuration.name = kDeletedName;
      configuration.config = config_;
      configuration.connector = world_.filled().target_connector;
      configuration.agent = world_.replay_target().agent_id;
      records.save_configuration(configuration);
      records.add_to_config_count(world_.filled().target_connector, +1);
      doomed_.push_back(std::move(configuration));
    }
  }
  void run(std::size_t index) override {
    const auto answer = world_.operations().delete_connector_config(doomed_[index], nullptr);
    expect_status(answer, host::status::HTTP_204_NO_CONTENT, "configuration delete");
    deleted_ = index + 1;
  }
  void restore() override {
    // A measurement may end before it has deleted all that was added for it.
    auto& records = world_.host().records();
    for (std::size_t i = deleted_; i < doomed_.size(); ++i) {
      if (records.delete_configuration(doomed_[i].pk)) {
        records.add_to_config_count(world_.filled().target_connector, -1);
      }
    }
    doomed_.clear();
    deleted_ = 0;
  }

 private:
  World& world_;
  Value config_;
  std::vector<host::Configuration> doomed_;
  std::size_t deleted_ = 0;
  std::int64_t next_ = 0;
};

// Follows the same order of calls as the store side, but keeps only the keys, since the replay
// deletes by key. The one configuration object is a template whose identifier changes with each
// insert.
class SqlDelete final : public Exercise {
 public:
  explicit SqlDelete(World& world) : world_(world) {
    configuration_.name = kDeletedName;
    configuration_.config = stored_config(kDeletedHost, world.encrypted_password());
  }
  void prepare(std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) {
      configuration_.config_id = reproducible_uuid(-1 - next_++);
      doomed_.push_back(
          world_.replay().insert_configuration(world_.replay_target(), configuration_));
    }
  }
  void run(std::size_t index) override {
    world_.replay().delete_configuration(world_.replay_target(), doomed_[index]);
    deleted_ = index + 1;
  }
  void restore() override {
    // Starts behind the last deleted row, so a batch that ran to its end leaves nothing to do
    // here.
    for (std::size_t i = deleted_; i < doomed_.size(); ++i) {
      world_.replay().remove_configuration(world_.replay_target(), doomed_[i]);
    }
    doomed_.clear();
    deleted_ = 0;
  }

 private:
  World& world_;
  NewConfiguration configuration_;
  std::vector<std::int64_t> doomed_;
  std::size_t deleted_ = 0;
  std::int64_t next_ = 0;
};

// --- Connector detail update: the label changed back and forth (the active flag stays), or the
// active flag switched at every run, which tells the connector utilities and reads the
// connector's configurations.

constexpr const char* kLabel = "bench-label";

class StoreDetailUpdate final : public Exercise {
 public:
  StoreDetailUpdate(World& world, bool switch_active) : world_(world), switch_(switch_active) {
    auto found = world.host().records().connectors_with_id(world.filled().target_connector);
    if (found.empty()) throw std::runtime_error("the target connector is missing");
    instance_ = std::move(found.front());
  }
  void prepare(std::size_t count) override {
    requests_.clear();
    bool active = instance_.active;
    for (std::size_t i = 0; i < count; ++i) {
      Value request = Value::object();
      if (switch_) {
        active = !active;
        request["active"] = active;
      } else {
        request["label"] = alternating(kLabel, next_++);
      }
      requests_.push_back(std::move(request));
    }
  }
  void run(std::size_t index) override {
    const auto answer =
        world_.operations().connector_detail_update(requests_[index], instance_, nullptr, true);
    expect_status(answer, host::status::HTTP_200_OK, "connector detail update");
  }
  void restore() override {}

 private:
  World& world_;
  bool switch_;
  host::Connector instance_;
  std::vector<Value> requests_;
  std::size_t next_ = 0;
};

// Replays the update with a whole stored connector per run. prepare() changes `connector_` step by
// step and keeps a copy after each change, so neighbouring copies differ in one field.
class SqlDetailUpdate final : public Exercise {
 public:
  SqlDetailUpdate(World& world, bool switch_active)
      : world_(world),
        switch_(switch_active),
        connector_(world.replay().stored_connector(world.replay_target())) {}
  void prepare(std::size_t count) override {
    changed_.clear();
    // Looked up by name on the first call and then kept, as the position of a field is the same
    // for every stored connector.
    static const std::size_t active_field = StoredConnector::field_index("active");
    static const std::size_t label_field = StoredConnector::field_index("label");
    // A reference into `connector_`, so that flipping it below changes the connector that is
    // copied into `changed_`.
    auto& active = connector_.fields[active_field];
    for (std::size_t i = 0; i < count; ++i) {
      if (switch_) {
        // The flag is held as an integer: 1 becomes 0, and 0 becomes 1. std::get raises if the
        // field holds another type.
        active = std::int64_t{std::get<std::int64_t>(active) != 0 ? 0 : 1};
      } else {
        connector_.fields[label_field] = alternating(kLabel, next_++);
      }
      changed_.push_back(connector_);
    }
  }
  void run(std::size_t index) override {
    world_.replay().update_connector(world_.replay_target(), changed_[index], switch_);
  }
  void restore() override {}

 private:
  World& world_;
  bool switch_;
  StoredConnector connector_;
  std::vector<StoredConnector> changed_;
  std::size_t next_ = 0;
};

// A MeasuredOperation holds plain function pointers that take only a world, so the flag has to be
// fixed as a template argument instead of being passed at the call.
template <typename Kind, bool kSwitchActive>
std::unique_ptr<Exercise> make_detail(World& world) {
  return std::make_unique<Kind>(world, kSwitchActive);
}

}  // namespace

// Builds the list on the first call and returns the same one afterwards, so references to its
// entries stay valid. The order of appending is the report order.
const std::vector<MeasuredOperation>& measured_operations() {
  static const std::vector<MeasuredOperation> operations = [] {
    std::vector<MeasuredOperation> local{
        {"create", "configuration create", &make_exercise<StoreCreate>, &make_exercise<SqlCreate>,
         WorldRole::agent},
        {"update", "configuration update", &make_exercise<StoreUpdate>, &make_exercise<SqlUpdate>,
         WorldRole::agent},
        {"delete", "configuration delete", &make_exercise<StoreDelete>, &make_exercise<SqlDelete>,
         WorldRole::agent},
        {"detail", "connector detail update (label)", &make_detail<StoreDetailUpdate, false>,
         &make_detail<SqlDetailUpdate, false>, WorldRole::agent},
        {"detail_active", "connector detail update (active switched)",
         &make_detail<StoreDetailUpdate, true>, &make_detail<SqlDetailUpdate, true>,
         WorldRole::agent},
    };
    // The returned vector is a temporary that lives until the loop ends, so its entries can be
    // moved out rather than copied.
    for (auto& operation : master_operations()) local.push_back(std::move(operation));
    for (auto& operation : round_trip_operations()) local.push_back(std::move(operation));
    return local;
  }();
  return operations;
}

}  // namespace bench
