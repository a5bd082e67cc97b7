// The embedded host's record store: agents, connectors, configurations, operations and
// execute-action requests in one SQLite database, behind the host's RecordStore contract and
// its whole-table reads (RecordExport).
//
// - Every query is fixed SQL text prepared once per connection and reused; every value is bound
//   as a parameter.
// - JSON-valued fields are stored as compact JSON text; none is stored as SQL NULL.
// - Threads (sqlite_connections.hpp): every write, and every call of a transaction, runs on the
//   one writer connection, which a transaction holds from its start to its commit, so it runs
//   alone among the writes and commits one at a time. A read outside a transaction runs on a
//   read-only connection beside the writer: it never sees a transaction still running, only the
//   last commit before the read; on a store file it never waits for one either, and in memory it
//   waits only while a transaction that has written commits. A thread's reads inside its own
//   transaction run on the writer and see its changes.
#pragma once

#include "integrations/connectors/host/record_export.hpp"
#include "integrations/connectors/host/record_store.hpp"
#include "integrations/embedded_host/sqlite_connections.hpp"
#include "integrations/embedded_host/sqlite_record_rows.hpp"

#include <string>

namespace integrations::embedded_host {

class SqliteRecordStore final : public connectors::host::RecordStore,
                                public connectors::host::RecordExport {
 public:
  // ":memory:" keeps the records in memory for the life of the store; any other text is the path
  // of a database file, opened or created, in write-ahead-log mode. Raises host::DataLayerError
  // when the database cannot be opened or set up.
  explicit SqliteRecordStore(const std::string& database_path);
  ~SqliteRecordStore() override;
  SqliteRecordStore(const SqliteRecordStore&) = delete;
  SqliteRecordStore& operator=(const SqliteRecordStore&) = delete;

  using Value = connectors::host::Value;
  using Agent = connectors::host::Agent;
  using Connector = connectors::host::Connector;
  using Configuration = connectors::host::Configuration;
  using Operation = connectors::host::Operation;
  using ExecuteAction = connectors::host::ExecuteAction;

  // A savepoint per call, so an inner transaction that raises undoes only its own changes.
  void in_transaction(const std::function<void()>& work) override;

  [[nodiscard]] std::optional<Agent> first_agent(const Value& agent_id) override;
  Agent get_agent(const Value& agent_id) override;
  [[nodiscard]] std::optional<Agent> resolve_agent(
      const std::optional<std::string>& agent_id) override;
  void save_agent(Agent& agent) override;

  std::vector<Connector> connectors_with_id(const Value& id) override;
  Connector get_connector_by_id(const Value& id) override;
  std::vector<Connector> connectors_matching(const Value& name, const Value& version,
                                             const Value& agent_id) override;
  Connector get_connector(const Value& name, const Value& version, const Value& agent_id) override;
  void save_connector(Connector& connector) override;
  void delete_connector(std::int64_t id) override;
  void delete_connectors_matching(const Value& name, const Value& version,
                                  const Value& agent_id) override;
  void add_to_config_count(const Value& id, std::int64_t delta) override;
  void update_connector_remote_status(std::int64_t id, const Value& remote_status) override;

  [[nodiscard]] std::optional<Configuration> configuration_with_pk(std::int64_t pk) override;
  [[nodiscard]] std::optional<Configuration> first_configuration_with_config_id(
      const Value& config_id) override;
  std::vector<Configuration> configurations_with_config_id_and_agent(
      const Value& config_id, const Value& agent_id) override;
  std::vector<Configuration> configurations_of_connector(const Value& connector_id) override;
  void clear_default_configurations(const Value& connector_id, const Value& agent_id) override;
  void save_configuration(Configuration& configuration) override;
  [[nodiscard]] bool delete_configuration(std::int64_t pk) override;
  void set_configuration_counted(std::int64_t pk, bool counted) override;

  [[nodiscard]] std::optional<Operation> first_operation_of_connector(
      const Value& connector_id) override;
  void save_operation(Operation& operation) override;

  // A remote status without a "status" entry (plain text among them) is never excluded.
  [[nodiscard]] std::optional<ExecuteAction> latest_execute_action(
      const Value& configuration, const Value& action, const Value& excluded_status) override;
  void save_execute_action(ExecuteAction& request) override;
  [[nodiscard]] bool record_execute_action_answer(const Value& id, const Value& result,
                                                  const Value& remote_status,
                                                  std::int64_t modified) override;

  // --- Beyond the host's contract: the cheaper forms the embedded serializers use.
  // Whether a connector with this key, or an agent with this agent_id, is stored; no record is
  // read.
  bool connector_exists(std::int64_t id);
  bool agent_exists(const std::string& agent_id);
  // Saves every field of a stored connector but config_count, which keeps the value in the store
  // and is read back into `connector`, all in one statement: a count that changed after the
  // connector was read is never undone. A connector whose row is gone is stored again under its
  // key, count included; one never saved (id 0) is inserted.
  void save_connector_keeping_count(Connector& connector);
  // The updates of a record read earlier and held, as a serializer built on it saves it: every
  // field of the row under the record's key, the _keeping_count form all but config_count (read
  // back as above). A row deleted meanwhile raises Connector::DoesNotExist or
  // Configuration::DoesNotExist and stays deleted; nothing is changed.
  void update_connector(Connector& connector);
  void update_connector_keeping_count(Connector& connector);
  void update_configuration(Configuration& configuration);
  // Sets the connector's config_count to the number of its configurations that are counted, in one
  // statement, so a configuration saved or deleted meanwhile is never miscounted.
  void recount_configurations(std::int64_t connector_id);
  // The request whose id is `id` (an integer or text of digits), or nullopt.
  std::optional<ExecuteAction> execute_action_with_id(const Value& id);

  // --- Whole tables
  std::vector<Agent> all_agents() override;
  std::vector<Connector> all_connectors() override;
  std::vector<Configuration> all_configurations() override;
  std::vector<Operation> all_operations() override;
  std::vector<ExecuteAction> all_execute_actions() override;

 private:
  // The update of save_connector_keeping_count, on the writer the caller holds; whether the row
  // was there.
  bool update_keeping_count(SqliteDatabase& database, Connector& connector,
                            const StoredRow<Connector>& row);

  SqliteConnections connections_;
};

}  // namespace integrations::embedded_host
