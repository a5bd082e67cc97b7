// The host's record types as the module sees them. A loaded record is a copy: later changes in
// the store do not reach it, and a deleted record keeps its field values. A reference to another
// record is held by that record's key and resolved through the RecordStore.
//
// Each record lists its fields once, in visit_fields beside it; the store's columns and rows, the
// renderings and the mapping form (record_json.hpp) all follow that list and its order.
#pragma once

#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/record_fields.hpp"
#include "integrations/connectors/host/value.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace integrations::connectors::host {

// A node that runs connectors. Everywhere else an agent is named by its agent_id.
struct Agent {
  std::int64_t id = 0;  // storage key; 0 until saved
  std::string agent_id;
  std::string name;
  bool is_local = false;

  using DoesNotExist = RecordDoesNotExist<Agent>;
  using MultipleObjectsReturned = RecordMultipleObjectsReturned<Agent>;
};

template <RecordOf<Agent> Self, typename Visit>
constexpr void visit_fields(Self& agent, Visit&& visit) {
  visit(key_field("id"), agent.id);
  visit(value_field("agent_id"), agent.agent_id);
  visit(value_field("name"), agent.name);
  visit(value_field("is_local"), agent.is_local);
}

// One connector on one agent.
struct Connector {
  std::int64_t id = 0;  // 0 until saved
  std::string name;
  std::string version;
  std::string label;
  std::optional<std::string> agent;  // agent_id of the agent that runs it
  std::string status;                // plain status on the node that runs it ("In-Progress", ...)
  Value remote_status = nullptr;     // StatusRecord of the last remote operation, or none
  bool active = true;
  Value metadata = Value::object();  // "ingestion_modes", "rpm_installed", ...
  Value config_schema = Value::object();
  std::int64_t config_count = 0;
  Value install_result = Value::object();
  bool system = false;  // a reserved connector
  Value playbook_collections = Value::array();
  std::string rpm_name;
  std::string rpm_full_name;

  using DoesNotExist = RecordDoesNotExist<Connector>;
  using MultipleObjectsReturned = RecordMultipleObjectsReturned<Connector>;
};

template <RecordOf<Connector> Self, typename Visit>
constexpr void visit_fields(Self& connector, Visit&& visit) {
  visit(key_field("id"), connector.id);
  visit(value_field("name"), connector.name);
  visit(value_field("version"), connector.version);
  visit(value_field("label"), connector.label);
  visit(reference_field("agent"), connector.agent);
  visit(value_field("status"), connector.status);
  visit(value_field("remote_status"), connector.remote_status);
  visit(value_field("active"), connector.active);
  visit(value_field("metadata"), connector.metadata);
  visit(value_field("config_schema"), connector.config_schema);
  visit(value_field("config_count"), connector.config_count);
  visit(value_field("install_result"), connector.install_result);
  visit(value_field("system"), connector.system);
  visit(value_field("playbook_collections"), connector.playbook_collections);
  visit(value_field("rpm_name"), connector.rpm_name);
  visit(value_field("rpm_full_name"), connector.rpm_full_name);
}

// One named configuration of a connector on an agent; password fields of `config` encrypted.
struct Configuration {
  std::int64_t pk = 0;  // numeric primary key; 0 until saved
  std::string config_id;
  std::string name;
  bool is_default = false;  // the "default" field
  Value config = Value::object();
  std::optional<std::int64_t> connector;  // id of its Connector
  std::optional<std::string> agent;       // agent_id of its Agent
  std::int64_t status = 1;                // 1 or 0
  Value remote_status = nullptr;
  // Whether its connector's config_count counts this copy. Set by the store's
  // set_configuration_counted, never shown; a copy stored without a say is counted.
  bool counted = true;
  // Related records the data layer prefetched with this record; absent unless it did.
  std::optional<Value> prefetched_objects_cache;

  using DoesNotExist = RecordDoesNotExist<Configuration>;
  using MultipleObjectsReturned = RecordMultipleObjectsReturned<Configuration>;
};

template <RecordOf<Configuration> Self, typename Visit>
constexpr void visit_fields(Self& configuration, Visit&& visit) {
  visit(key_field("pk"), configuration.pk);
  visit(value_field("config_id"), configuration.config_id);
  visit(value_field("name"), configuration.name);
  // "default" is reserved in SQL as in C++.
  visit(value_field("default", "is_default"), configuration.is_default);
  visit(value_field("config"), configuration.config);
  visit(reference_field("connector"), configuration.connector);
  visit(reference_field("agent"), configuration.agent);
  visit(value_field("status"), configuration.status);
  visit(value_field("remote_status"), configuration.remote_status);
  // Rows stored before the field existed were counted when they were stored.
  visit(internal_field("counted", "1"), configuration.counted);
  visit(cache_field("prefetched_objects_cache"), configuration.prefetched_objects_cache);
}

// A playbook operation that refers to a connector; read when a connector leaves annotations.
struct Operation {
  std::int64_t id = 0;
  std::optional<std::int64_t> connector;
  Value operation = nullptr;

  using DoesNotExist = RecordDoesNotExist<Operation>;
  using MultipleObjectsReturned = RecordMultipleObjectsReturned<Operation>;
};

template <RecordOf<Operation> Self, typename Visit>
constexpr void visit_fields(Self& operation, Visit&& visit) {
  visit(key_field("id"), operation.id);
  visit(reference_field("connector"), operation.connector);
  visit(value_field("operation"), operation.operation);
}

// One request sent to an agent: a health check, an action execution or an upgrade.
struct ExecuteAction {
  std::int64_t id = 0;
  std::optional<std::int64_t> connector;
  Value configuration = nullptr;  // a config_id value
  Value agent = nullptr;          // an agent_id value
  Value remote_status = nullptr;  // {"status": "in-progress"} or the plain text "in-progress"
  Value action = nullptr;
  Value request_payload = nullptr;
  Value result = nullptr;
  std::int64_t modified = 0;  // seconds since the epoch of the last change

  using DoesNotExist = RecordDoesNotExist<ExecuteAction>;
  using MultipleObjectsReturned = RecordMultipleObjectsReturned<ExecuteAction>;
};

template <RecordOf<ExecuteAction> Self, typename Visit>
constexpr void visit_fields(Self& request, Visit&& visit) {
  visit(key_field("id"), request.id);
  visit(reference_field("connector"), request.connector);
  // The config_id and agent_id values the request was made with, kept as given: not references.
  visit(value_field("configuration"), request.configuration);
  visit(value_field("agent"), request.agent);
  visit(value_field("remote_status"), request.remote_status);
  visit(value_field("action"), request.action);
  visit(value_field("request_payload"), request.request_payload);
  visit(value_field("result"), request.result);
  visit(value_field("modified"), request.modified);
}

}  // namespace integrations::connectors::host
