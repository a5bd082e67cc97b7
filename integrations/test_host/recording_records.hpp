// The recording wrapper of the record store: every look-up, save, bulk update and delete is
// written into the call log as "records.<method>" before it reaches the wrapped store.
#pragma once

#include "integrations/connectors/host/record_store.hpp"
#include "integrations/test_host/recorder.hpp"

namespace integrations::test_host {

// Stands in for a record store: callers use it through the RecordStore interface, and each call is
// logged and then handed to the store it wraps. Recorder is a private base, so its logging helpers
// stay out of the class's own interface. The wrapper holds plain pointers and owns neither the
// store nor the log, so both must outlive it. A new method needs an override here, a definition
// that records under its own name, and that name in the "records" row of host_call_names.cpp.
class RecordingRecords final : public connectors::host::RecordStore,
                               private Recorder<connectors::host::RecordStore*> {
 public:
  // Taking the store by reference means there is one to wrap. The text "records" becomes the
  // prefix of every logged name, as in "records.get_agent", and must equal the facility name in
  // the table of known calls.
  RecordingRecords(connectors::host::RecordStore& inner, CallLog& log)
      : Recorder(&inner, log, "records") {}

  // Recorded when it begins; the calls of `work` are recorded as they happen.
  void in_transaction(const std::function<void()>& work) override;

  [[nodiscard]] std::optional<connectors::host::Agent> first_agent(const Value& agent_id) override;
  // Unlike first_agent, the return type has no room for "not found", so a store can report that
  // only by raising.
  connectors::host::Agent get_agent(const Value& agent_id) override;
  [[nodiscard]] std::optional<connectors::host::Agent> resolve_agent(
      const std::optional<std::string>& agent_id) override;
  void save_agent(connectors::host::Agent& agent) override;

  std::vector<connectors::host::Connector> connectors_with_id(const Value& id) override;
  connectors::host::Connector get_connector_by_id(const Value& id) override;
  std::vector<connectors::host::Connector> connectors_matching(const Value& name,
                                                               const Value& version,
                                                               const Value& agent_id) override;
  connectors::host::Connector get_connector(const Value& name, const Value& version,
                                            const Value& agent_id) override;
  // The reference is not const, so the store may change the caller's record while saving it.
  void save_connector(connectors::host::Connector& connector) override;
  // Takes a plain integer, where get_connector_by_id takes a Value and passes it on without
  // checking its type.
  void delete_connector(std::int64_t id) override;
  void delete_connectors_matching(const Value& name, const Value& version,
                                  const Value& agent_id) override;
  void add_to_config_count(const Value& id, std::int64_t delta) override;
  void update_connector_remote_status(std::int64_t id, const Value& remote_status) override;

  [[nodiscard]] std::optional<connectors::host::Configuration> configuration_with_pk(
      std::int64_t pk) override;
  [[nodiscard]] std::optional<connectors::host::Configuration> first_configuration_with_config_id(
      const Value& config_id) override;
  std::vector<connectors::host::Configuration> configurations_with_config_id_and_agent(
      const Value& config_id, const Value& agent_id) override;
  std::vector<connectors::host::Configuration> configurations_of_connector(
      const Value& connector_id) override;
  void clear_default_configurations(const Value& connector_id, const Value& agent_id) override;
  void save_configuration(connectors::host::Configuration& configuration) override;
  // Returns an answer the caller is expected to look at, while delete_connector returns nothing.
  [[nodiscard]] bool delete_configuration(std::int64_t pk) override;
  void set_configuration_counted(std::int64_t pk, bool counted) override;

  [[nodiscard]] std::optional<connectors::host::Operation> first_operation_of_connector(
      const Value& connector_id) override;
  void save_operation(connectors::host::Operation& operation) override;

  [[nodiscard]] std::optional<connectors::host::ExecuteAction> latest_execute_action(
      const Value& configuration, const Value& action, const Value& excluded_status) override;
  void save_execute_action(connectors::host::ExecuteAction& request) override;
  // The result is marked nodiscard, so a caller that ignores the store's answer gets a compiler
  // warning.
  [[nodiscard]] bool record_execute_action_answer(const Value& id, const Value& result,
                                                  const Value& remote_status,
                                                  std::int64_t modified) override;
};

}  // namespace integrations::test_host
