// The host's record types as the module sees them. A loaded record is a copy: later changes in
// the store do not reach it, and a deleted record keeps its field values. A reference to another
// record is held by that record's key and resolved through the RecordStore.
#pragma once

#include "integrations/connectors/host/errors.hpp"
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
  // Related records the data layer prefetched with this record; absent unless it did.
  std::optional<Value> prefetched_objects_cache;

  using DoesNotExist = RecordDoesNotExist<Configuration>;
  using MultipleObjectsReturned = RecordMultipleObjectsReturned<Configuration>;
};

// A playbook operation that refers to a connector; read when a connector leaves annotations.
struct Operation {
  std::int64_t id = 0;
  std::optional<std::int64_t> connector;
  Value operation = nullptr;

  using DoesNotExist = RecordDoesNotExist<Operation>;
  using MultipleObjectsReturned = RecordMultipleObjectsReturned<Operation>;
};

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

}  // namespace integrations::connectors::host
