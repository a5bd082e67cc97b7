// The recording record store: each method records itself and forwards.
#include "integrations/test_host/recording_records.hpp"

namespace integrations::test_host {

namespace host = connectors::host;
using Store = host::RecordStore;

// Passes each record store call to the wrapped store through Recorder, which logs the name and
// arguments first, so a planned fault is raised before the store is touched. Most methods use
// forward, which also logs the result or the error; the member pointer names the RecordStore
// method, and the virtual call lands in the wrapped store. in_transaction uses record instead: it
// logs an empty argument list, because a std::function has no form as a Value, and then hands over
// the work, whose own calls through this wrapper follow as later entries.
void RecordingRecords::in_transaction(const std::function<void()>& work) {
  record("in_transaction");
  inner()->in_transaction(work);
}

std::optional<host::Agent> RecordingRecords::first_agent(const Value& agent_id) {
  return forward("first_agent", &Store::first_agent, agent_id);
}
// An error from the store, such as host::Agent::DoesNotExist, is logged as the outcome and then
// rethrown unchanged, so the caller handles it as it would without the wrapper.
host::Agent RecordingRecords::get_agent(const Value& agent_id) {
  return forward("get_agent", &Store::get_agent, agent_id);
}
// An absent id is logged as none and a present one as its text, so the log tells "no agent given"
// from an empty string.
std::optional<host::Agent> RecordingRecords::resolve_agent(
    const std::optional<std::string>& agent_id) {
  return forward("resolve_agent", &Store::resolve_agent, agent_id);
}
// The arguments are turned into Values before the store runs, so the log shows the agent as it was
// handed in. The store receives the caller's own object, not a copy: anything it writes there
// reaches the caller but not this entry. The other save methods work the same way.
void RecordingRecords::save_agent(host::Agent& agent) {
  forward("save_agent", &Store::save_agent, agent);
}

std::vector<host::Connector> RecordingRecords::connectors_with_id(const Value& id) {
  return forward("connectors_with_id", &Store::connectors_with_id, id);
}
host::Connector RecordingRecords::get_connector_by_id(const Value& id) {
  return forward("get_connector_by_id", &Store::get_connector_by_id, id);
}
std::vector<host::Connector> RecordingRecords::connectors_matching(const Value& name,
                                                                   const Value& version,
                                                                   const Value& agent_id) {
  return forward("connectors_matching", &Store::connectors_matching, name, version, agent_id);
}
// The three arguments share one type, so the compiler cannot catch a swapped pair; the order here
// sets both what the store looks up and the positions in the logged list.
host::Connector RecordingRecords::get_connector(const Value& name, const Value& version,
                                                const Value& agent_id) {
  return forward("get_connector", &Store::get_connector, name, version, agent_id);
}
void RecordingRecords::save_connector(host::Connector& connector) {
  forward("save_connector", &Store::save_connector, connector);
}
void RecordingRecords::delete_connector(std::int64_t id) {
  forward("delete_connector", &Store::delete_connector, id);
}
void RecordingRecords::delete_connectors_matching(const Value& name, const Value& version,
                                                  const Value& agent_id) {
  forward("delete_connectors_matching", &Store::delete_connectors_matching, name, version,
          agent_id);
}
// Logs the change asked for, not the count that comes of it: id 5 with delta -1 is logged as [5,
// -1]. A fault planned here stops the call before the store sees the change.
void RecordingRecords::add_to_config_count(const Value& id, std::int64_t delta) {
  forward("add_to_config_count", &Store::add_to_config_count, id, delta);
}
void RecordingRecords::update_connector_remote_status(std::int64_t id, const Value& remote_status) {
  forward("update_connector_remote_status", &Store::update_connector_remote_status, id,
          remote_status);
}

// An empty optional is an ordinary return and is logged as a result, not as a raised error.
std::optional<host::Configuration> RecordingRecords::configuration_with_pk(std::int64_t pk) {
  return forward("configuration_with_pk", &Store::configuration_with_pk, pk);
}
std::optional<host::Configuration> RecordingRecords::first_configuration_with_config_id(
    const Value& config_id) {
  return forward("first_configuration_with_config_id", &Store::first_configuration_with_config_id,
                 config_id);
}
std::vector<host::Configuration> RecordingRecords::configurations_with_config_id_and_agent(
    const Value& config_id, const Value& agent_id) {
  return forward("configurations_with_config_id_and_agent",
                 &Store::configurations_with_config_id_and_agent, config_id, agent_id);
}
std::vector<host::Configuration> RecordingRecords::configurations_of_connector(
    const Value& connector_id) {
  return forward("configurations_of_connector", &Store::configurations_of_connector, connector_id);
}
void RecordingRecords::clear_default_configurations(const Value& connector_id,
                                                    const Value& agent_id) {
  forward("clear_default_configurations", &Store::clear_default_configurations, connector_id,
          agent_id);
}
void RecordingRecords::save_configuration(host::Configuration& configuration) {
  forward("save_configuration", &Store::save_configuration, configuration);
}
bool RecordingRecords::delete_configuration(std::int64_t pk) {
  return forward("delete_configuration", &Store::delete_configuration, pk);
}

// The flag is logged as a boolean, not a number: pk 7 with counted true gives [7, true].
void RecordingRecords::set_configuration_counted(std::int64_t pk, bool counted) {
  forward("set_configuration_counted", &Store::set_configuration_counted, pk, counted);
}

std::optional<host::Operation> RecordingRecords::first_operation_of_connector(
    const Value& connector_id) {
  return forward("first_operation_of_connector", &Store::first_operation_of_connector,
                 connector_id);
}
void RecordingRecords::save_operation(host::Operation& operation) {
  forward("save_operation", &Store::save_operation, operation);
}

// The values are logged by position with no names, so whoever reads the log must know the order:
// configuration, action, then the excluded status.
std::optional<host::ExecuteAction> RecordingRecords::latest_execute_action(
    const Value& configuration, const Value& action, const Value& excluded_status) {
  return forward("latest_execute_action", &Store::latest_execute_action, configuration, action,
                 excluded_status);
}
void RecordingRecords::save_execute_action(host::ExecuteAction& request) {
  forward("save_execute_action", &Store::save_execute_action, request);
}
// The store's bool is logged and handed back as it came; a false is a result like any other and
// raises nothing here.
bool RecordingRecords::record_execute_action_answer(const Value& id, const Value& result,
                                                    const Value& remote_status,
                                                    std::int64_t modified) {
  return forward("record_execute_action_answer", &Store::record_execute_action_answer, id, result,
                 remote_status, modified);
}

}  // namespace integrations::test_host
