// The host's data layer: every look-up, save, bulk update and delete the module makes on records.
//
// Contract shared by every method:
// - Thread-safe: background threads write records while the calling thread reads them.
// - Threads: writes, and transactions whole, run one at a time and commit one at a time; a write
//   outside a transaction is a transaction of its own. A read outside a transaction may run
//   beside them: it sees the store as some commit left it, never part of a transaction, and every
//   commit that ended before it began (its own thread's among them). On a store that allows it (a
//   file with a write-ahead log) it neither waits for a running transaction nor sees any of it,
//   so it may find the state before a transaction that has begun and not yet committed. A write
//   decided from a read is sound only when both run in one transaction: outside one, the read
//   promises nothing about the state the write meets.
// - Query values are bound as parameters, never spliced into a query. A value of none matches the
//   records whose field is empty. A value the field cannot hold (text where an id is expected)
//   raises DataLayerError; so does an unavailable store.
// - Records come back as copies, in the store's order (ascending storage key) unless said
//   otherwise.
// - "first_*" returns the first match in that order, nullopt when nothing matches; "get_*" raises
//   Record::DoesNotExist when nothing matches and Record::MultipleObjectsReturned when several do.
// - The look-ups that may find nothing (an optional record) and the answers to "did a row go or
//   change" are [[nodiscard]]: a caller that drops one has skipped the check the result is for.
#pragma once

#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace integrations::connectors::host {

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  // --- Transactions
  // Runs `work` as one transaction: the changes it makes through this store are all kept when it
  // returns and all undone when it raises, and the error then reaches the caller unchanged. While
  // it runs, other threads' writes and transactions on this store wait, so nothing another thread
  // does comes between its reads and its writes; their reads outside a transaction may go on and
  // see the state before it. Its own reads see its own changes. A call inside `work` joins the
  // transaction around it (an inner one that raises undoes only its own changes). `work` must not
  // wait for another thread that uses this store, and must not call the store from another
  // thread.
  virtual void in_transaction(const std::function<void()>& work) = 0;

  // --- Agents
  [[nodiscard]] virtual std::optional<Agent> first_agent(const Value& agent_id) = 0;
  virtual Agent get_agent(const Value& agent_id) = 0;
  // Follows a record's reference: nullopt for no reference; Agent::DoesNotExist for a dangling one.
  [[nodiscard]] virtual std::optional<Agent> resolve_agent(
      const std::optional<std::string>& agent_id) = 0;
  // Inserts (id 0) or updates the agent; sets `agent.id`.
  virtual void save_agent(Agent& agent) = 0;

  // --- Connectors
  // The connectors whose id equals `id` (none, an integer, or text made of digits).
  virtual std::vector<Connector> connectors_with_id(const Value& id) = 0;
  virtual Connector get_connector_by_id(const Value& id) = 0;
  // The connectors with this name, version and agent (the agent by its agent_id).
  virtual std::vector<Connector> connectors_matching(const Value& name, const Value& version,
                                                     const Value& agent_id) = 0;
  virtual Connector get_connector(const Value& name, const Value& version,
                                  const Value& agent_id) = 0;
  // Inserts (id 0) or updates every field of the connector; sets `connector.id`.
  virtual void save_connector(Connector& connector) = 0;
  virtual void delete_connector(std::int64_t id) = 0;
  // One delete of every connector with this name, version and agent.
  virtual void delete_connectors_matching(const Value& name, const Value& version,
                                          const Value& agent_id) = 0;
  // One atomic update of the connectors whose id equals `id`: config_count = config_count + delta.
  // Overlapping calls never lose a change.
  virtual void add_to_config_count(const Value& id, std::int64_t delta) = 0;
  // One update of the remote_status of the connector whose id is `id`, no other field touched.
  // Raises Connector::DoesNotExist, and changes nothing, when no such connector is stored: a
  // connector deleted after it was read stays deleted.
  virtual void update_connector_remote_status(std::int64_t id, const Value& remote_status) = 0;

  // --- Configurations
  [[nodiscard]] virtual std::optional<Configuration> configuration_with_pk(std::int64_t pk) = 0;
  [[nodiscard]] virtual std::optional<Configuration> first_configuration_with_config_id(
      const Value& config_id) = 0;
  virtual std::vector<Configuration> configurations_with_config_id_and_agent(
      const Value& config_id, const Value& agent_id) = 0;
  virtual std::vector<Configuration> configurations_of_connector(const Value& connector_id) = 0;
  // One bulk update: default = false on every configuration of this connector and agent that is
  // the default.
  virtual void clear_default_configurations(const Value& connector_id, const Value& agent_id) = 0;
  // Inserts (pk 0) or updates every field; sets `configuration.pk`. A configuration whose
  // connector is not stored is refused with DataLayerError: no configuration outlives its
  // connector, and deleting a connector deletes its configurations.
  virtual void save_configuration(Configuration& configuration) = 0;
  // Deletes the configuration with this pk; whether a row went (false: it was already gone).
  [[nodiscard]] virtual bool delete_configuration(std::int64_t pk) = 0;
  // Sets whether its connector's config_count counts the configuration with this pk
  // (Configuration::counted), no other field touched; saves never change it once the row is
  // stored. Raises Configuration::DoesNotExist, changing nothing, when no such row is stored.
  virtual void set_configuration_counted(std::int64_t pk, bool counted) = 0;

  // --- Operations
  [[nodiscard]] virtual std::optional<Operation> first_operation_of_connector(
      const Value& connector_id) = 0;
  virtual void save_operation(Operation& operation) = 0;

  // --- Execute-action requests
  // The newest (highest id) request for this configuration and action whose remote status
  // "status" entry differs from `excluded_status`.
  [[nodiscard]] virtual std::optional<ExecuteAction> latest_execute_action(
      const Value& configuration, const Value& action, const Value& excluded_status) = 0;
  virtual void save_execute_action(ExecuteAction& request) = 0;
  // Records an agent's answer to the request whose id is `id` (an integer or text of digits):
  // `result`, `remote_status` and `modified` (seconds since the epoch) are stored in one update
  // that leaves every other field as stored, so a request read earlier is never written back
  // over a newer change. Returns false, changing nothing, when no request has that id.
  [[nodiscard]] virtual bool record_execute_action_answer(const Value& id, const Value& result,
                                                          const Value& remote_status,
                                                          std::int64_t modified) = 0;
};

}  // namespace integrations::connectors::host
