// The baseline: the SQL statements the record store runs for each measured operation, issued
// directly through SQLite with prepared statements and the same parameters. What an operation
// costs beyond its baseline is the work done around the store (validation, encryption, JSON,
// rendering, the bus); the baseline is what the store itself cannot avoid.
//
// The statement texts are the store's own, word for word; the benchmark checks, by tracing both
// connections, that one operation and its replay run the same statements with the same values.
#pragma once

#include "bench/raw_sqlite.hpp"
#include "integrations/connectors/host/records.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace bench {

// What a replay binds: the records of the operation and the values the operation would store.
struct ReplayTarget {
  std::int64_t connector = 0;
  std::string agent_id;
};

// A new configuration as the store writes it.
struct NewConfiguration {
  std::string config_id;
  std::string name;
  bool is_default = false;
  std::string config;  // JSON text, password encrypted
};

// A configuration update as the store writes it: every field of the row.
struct ChangedConfiguration {
  std::int64_t pk = 0;
  std::string config_id;
  std::string name;
  bool is_default = false;
  std::string config;
  std::string remote_status;  // JSON text
};

// A connector's fields as the store holds them, in the store's field order (its key apart); none
// for SQL NULL. A detail update binds them back, one or two of them changed.
struct StoredConnector {
  // One column's value with its SQL type: none for NULL, else an integer or a text.
  using Field = std::variant<std::monostate, std::int64_t, std::string>;
  std::int64_t id = 0;
  std::vector<Field> fields;
  // The place in `fields` of the store's column `column`.
  static std::size_t field_index(std::string_view column);
  // The fields of `connector` as the store binds them (its key apart); `id` is the connector's.
  static StoredConnector of(const integrations::connectors::host::Connector& connector);
};

class StoreSqlReplay {
 public:
  // Prepares every statement once on `database`, which the replay does not own.
  explicit StoreSqlReplay(sqlite3* database);
  ~StoreSqlReplay();
  StoreSqlReplay(const StoreSqlReplay&) = delete;
  StoreSqlReplay& operator=(const StoreSqlReplay&) = delete;

  // Configuration create: returns the new configuration's key. With `configuration.is_default`,
  // the other defaults of the connector and agent are cleared first.
  std::int64_t create_configuration(const ReplayTarget& target,
                                    const NewConfiguration& configuration);
  // Remote configuration create on a master: the connector found by name, version and agent,
  // the configuration stored with the pending `remote_status` (JSON text) and kept out of the
  // count, the agent read to send it to. Returns the new configuration's key.
  std::int64_t remote_create_configuration(const ReplayTarget& target,
                                           const NewConfiguration& configuration,
                                           const std::string& connector_name,
                                           const std::string& connector_version,
                                           const std::string& remote_status);
  // The create of a configuration the master sent, on its agent: the receiver finds this node's
  // agent and its own connector by name and version, then the local create runs. Returns the
  // new configuration's key.
  std::int64_t receive_configuration(const ReplayTarget& target,
                                     const NewConfiguration& configuration,
                                     const std::string& connector_name,
                                     const std::string& connector_version);
  // Configuration acknowledgement on a master, in one transaction: its copy found by config_id
  // and agent and written back whole; with `counted`, the copy marked counted and the
  // connector's count raised.
  void acknowledge_configuration(const ReplayTarget& target,
                                 const ChangedConfiguration& configuration, bool counted);
  // Configuration update, the default flag cleared first when it is asked for.
  void update_configuration(const ReplayTarget& target, const ChangedConfiguration& configuration);
  // Configuration delete.
  void delete_configuration(const ReplayTarget& target, std::int64_t pk);
  // Connector detail update: every field written back but the count, which is read back. With
  // `active_changed`, the connector's configurations are read as well.
  void update_connector(const ReplayTarget& target, const StoredConnector& connector,
                        bool active_changed);
  // Remote connector install on a master: an earlier record of the package looked for, the
  // agent read and checked, the connector (`connector.id` unused) inserted in progress. Returns
  // its key.
  std::int64_t remote_install_connector(const ReplayTarget& target,
                                        const StoredConnector& connector);
  // Install acknowledgement on a master: the agent checked, the record in progress found by
  // name, version and agent, written back as installed (its count kept), recounted and read.
  void acknowledge_install(const ReplayTarget& target, const StoredConnector& connector);
  // Outside the measured work: a connector inserted (its key returned) or deleted directly.
  std::int64_t insert_connector(const StoredConnector& connector);
  void discard_connector(std::int64_t id);

  // Outside the measured work: the connector as the host looks it up before a detail update.
  StoredConnector stored_connector(const ReplayTarget& target);

  // Outside the measured work: a configuration inserted (count raised) or removed (count
  // lowered) directly, to keep the store at its size between measured operations.
  std::int64_t insert_configuration(const ReplayTarget& target,
                                    const NewConfiguration& configuration);
  void remove_configuration(const ReplayTarget& target, std::int64_t pk);
  // Outside the measured work, for the master's pending configurations, which are not counted:
  // one inserted with its `remote_status` (JSON text), one removed, the count changed alone.
  std::int64_t insert_pending_configuration(const ReplayTarget& target,
                                            const NewConfiguration& configuration,
                                            const std::string& remote_status);
  void discard_configuration(std::int64_t pk);
  void add_to_config_count(const ReplayTarget& target, std::int64_t delta);

  // Keeps the compiler from dropping the reads of the rows.
  std::uint64_t checksum() const { return checksum_; }

 private:
  struct Statements;

  void read_connector(std::int64_t connector);
  void read_agent(const std::string& agent_id);
  void check_references(const ReplayTarget& target);
  void check_agent(const ReplayTarget& target);
  void read_connector_by_identity(const ReplayTarget& target, const StoredConnector& connector);
  static void bind_fields(RawStatement& statement, const StoredConnector& connector);
  void write_connector(const StoredConnector& connector);
  void change_config_count(std::int64_t connector, std::int64_t delta);
  // The copies of `config_id` on the target's agent, as a create or an acknowledgement looks for
  // a held one.
  void read_copies(const ReplayTarget& target, const std::string& config_id);
  void set_counted(std::int64_t pk, bool counted);
  void clear_defaults(const ReplayTarget& target);
  std::int64_t insert(const ReplayTarget& target, const NewConfiguration& configuration,
                      const std::optional<std::string>& remote_status, bool counted);
  void write_configuration(const ReplayTarget& target, const ChangedConfiguration& configuration);

  sqlite3* database_;
  std::unique_ptr<Statements> statements_;
  std::uint64_t checksum_ = 0;
};

}  // namespace bench
