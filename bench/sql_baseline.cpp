// The store's statements for each measured operation, in the order the store runs them.
#include "bench/sql_baseline.hpp"

#include <sqlite3.h>

#include <stdexcept>

namespace bench {

namespace {

constexpr const char* kConnectorById =
    "SELECT id, name, version, label, agent_id, status, remote_status, active, metadata, "
    "config_schema, config_count, install_result, system, playbook_collections, rpm_name, "
    "rpm_full_name FROM connectors WHERE id = ? ORDER BY id";
constexpr const char* kAgentById =
    "SELECT id, agent_id, name, is_local FROM agents WHERE agent_id IS ? ORDER BY id";
constexpr const char* kConnectorExists = "SELECT 1 FROM connectors WHERE id = ?";
constexpr const char* kAgentExists = "SELECT 1 FROM agents WHERE agent_id = ? LIMIT 1";
constexpr const char* kConfigurationsOfConnector =
    "SELECT pk, config_id, name, is_default, config, connector_id, agent_id, status, "
    "remote_status FROM configurations WHERE connector_id = ? ORDER BY pk";
constexpr const char* kClearDefaults =
    "UPDATE configurations SET is_default = 0 WHERE connector_id = ? AND agent_id IS ? AND "
    "is_default = 1";
constexpr const char* kInsertConfiguration =
    "INSERT INTO configurations (config_id, name, is_default, config, connector_id, agent_id, "
    "status, remote_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kUpdateConfiguration =
    "UPDATE configurations SET config_id = ?, name = ?, is_default = ?, config = ?, "
    "connector_id = ?, agent_id = ?, status = ?, remote_status = ? WHERE pk = ?";
constexpr const char* kDeleteConfiguration = "DELETE FROM configurations WHERE pk = ?";
constexpr const char* kAddToConfigCount =
    "UPDATE connectors SET config_count = config_count + ? WHERE id = ?";
// Every field but the count, which the store keeps and reads back; ?10, the count's parameter,
// is bound and unused.
constexpr const char* kUpdateConnectorKeepingCount =
    "UPDATE connectors SET name = ?1, version = ?2, label = ?3, agent_id = ?4, status = ?5, "
    "remote_status = ?6, active = ?7, metadata = ?8, config_schema = ?9, install_result = ?11, "
    "system = ?12, playbook_collections = ?13, rpm_name = ?14, rpm_full_name = ?15 "
    "WHERE id = ?16 RETURNING config_count";

// The columns of the connector select: the key, then the store's fields in their order.
constexpr int kConnectorColumns = 16;

}  // namespace

struct StoreSqlReplay::Statements {
  explicit Statements(sqlite3* database)
      : connector_by_id(database, kConnectorById),
        agent_by_id(database, kAgentById),
        configurations_of_connector(database, kConfigurationsOfConnector),
        connector_exists(database, kConnectorExists),
        agent_exists(database, kAgentExists),
        clear_defaults(database, kClearDefaults),
        insert_configuration(database, kInsertConfiguration),
        update_configuration(database, kUpdateConfiguration),
        delete_configuration(database, kDeleteConfiguration),
        add_to_config_count(database, kAddToConfigCount),
        update_connector(database, kUpdateConnectorKeepingCount) {}

  RawStatement connector_by_id;
  RawStatement agent_by_id;
  RawStatement configurations_of_connector;
  RawStatement connector_exists;
  RawStatement agent_exists;
  RawStatement clear_defaults;
  RawStatement insert_configuration;
  RawStatement update_configuration;
  RawStatement delete_configuration;
  RawStatement add_to_config_count;
  RawStatement update_connector;
};

StoreSqlReplay::StoreSqlReplay(sqlite3* database)
    : database_(database), statements_(std::make_unique<Statements>(database)) {}

StoreSqlReplay::~StoreSqlReplay() = default;

void StoreSqlReplay::read_connector(std::int64_t connector) {
  auto& select = statements_->connector_by_id;
  select.bind_int(1, connector);
  while (select.step()) checksum_ += select.read_row();
}

void StoreSqlReplay::read_agent(const std::string& agent_id) {
  auto& select = statements_->agent_by_id;
  select.bind_text(1, agent_id);
  while (select.step()) checksum_ += select.read_row();
}

void StoreSqlReplay::check_references(const ReplayTarget& target) {
  auto& connector = statements_->connector_exists;
  connector.bind_int(1, target.connector);
  while (connector.step()) checksum_ += connector.read_row();
  auto& agent = statements_->agent_exists;
  agent.bind_text(1, target.agent_id);
  while (agent.step()) checksum_ += agent.read_row();
}

void StoreSqlReplay::change_config_count(std::int64_t connector, std::int64_t delta) {
  auto& update = statements_->add_to_config_count;
  update.bind_int(1, delta);
  update.bind_int(2, connector);
  update.run();
}

void StoreSqlReplay::clear_defaults(const ReplayTarget& target) {
  auto& clear = statements_->clear_defaults;
  clear.bind_int(1, target.connector);
  clear.bind_text(2, target.agent_id);
  clear.run();
}

std::int64_t StoreSqlReplay::insert(const ReplayTarget& target,
                                    const NewConfiguration& configuration) {
  auto& insert = statements_->insert_configuration;
  insert.bind_text(1, configuration.config_id);
  insert.bind_text(2, configuration.name);
  insert.bind_int(3, configuration.is_default ? 1 : 0);
  insert.bind_text(4, configuration.config);
  insert.bind_int(5, target.connector);
  insert.bind_text(6, target.agent_id);
  insert.bind_int(7, 1);
  insert.bind_null(8);
  insert.run();
  return sqlite3_last_insert_rowid(database_);
}

std::int64_t StoreSqlReplay::create_configuration(const ReplayTarget& target,
                                                  const NewConfiguration& configuration) {
  read_connector(target.connector);  // the connector the request names
  read_agent(target.agent_id);       // the connector's agent, target of the acknowledgement
  check_references(target);          // the serializer's checks of the connector and the agent
  if (configuration.is_default) clear_defaults(target);
  const std::int64_t pk = insert(target, configuration);
  change_config_count(target.connector, +1);
  return pk;
}

void StoreSqlReplay::update_configuration(const ReplayTarget& target,
                                          const ChangedConfiguration& configuration) {
  read_agent(target.agent_id);       // the configuration's agent
  read_connector(target.connector);  // the connector the request names
  check_references(target);          // the serializer's checks of the connector and the agent
  if (configuration.is_default) clear_defaults(target);
  auto& update = statements_->update_configuration;
  update.bind_text(1, configuration.config_id);
  update.bind_text(2, configuration.name);
  update.bind_int(3, configuration.is_default ? 1 : 0);
  update.bind_text(4, configuration.config);
  update.bind_int(5, target.connector);
  update.bind_text(6, target.agent_id);
  update.bind_int(7, 1);
  update.bind_text(8, configuration.remote_status);
  update.bind_int(9, configuration.pk);
  update.run();
  if (sqlite3_changes64(database_) != 1) throw std::runtime_error("the replay updated no row");
}

void StoreSqlReplay::delete_configuration(const ReplayTarget& target, std::int64_t pk) {
  read_agent(target.agent_id);       // the configuration's agent
  read_connector(target.connector);  // the configuration's connector
  auto& remove = statements_->delete_configuration;
  remove.bind_int(1, pk);
  remove.run();
  change_config_count(target.connector, -1);
}

StoredConnector StoreSqlReplay::stored_connector(const ReplayTarget& target) {
  auto& select = statements_->connector_by_id;
  select.bind_int(1, target.connector);
  if (!select.step()) throw std::runtime_error("the replay found no connector");
  StoredConnector connector;
  connector.id = select.column_int(0);
  for (int column = 1; column < kConnectorColumns; ++column) {
    if (select.column_is_null(column)) {
      connector.fields.emplace_back(std::monostate{});
    } else if (select.column_is_integer(column)) {
      connector.fields.emplace_back(select.column_int(column));
    } else {
      connector.fields.emplace_back(std::string(select.column_text(column)));
    }
  }
  while (select.step()) {
  }
  return connector;
}

void StoreSqlReplay::update_connector(const ReplayTarget& target, const StoredConnector& connector,
                                      bool active_changed) {
  read_agent(target.agent_id);  // the connector's agent, target of the acknowledgement
  auto& update = statements_->update_connector;
  int parameter = 1;
  for (const auto& field : connector.fields) {
    if (const auto* number = std::get_if<std::int64_t>(&field)) {
      update.bind_int(parameter, *number);
    } else if (const auto* text = std::get_if<std::string>(&field)) {
      update.bind_text(parameter, *text);
    } else {
      update.bind_null(parameter);
    }
    ++parameter;
  }
  update.bind_int(parameter, connector.id);
  while (update.step()) checksum_ += static_cast<std::uint64_t>(update.column_int(0));
  if (active_changed) {
    // The connector's configurations, for the hook told of the changed flag.
    auto& configurations = statements_->configurations_of_connector;
    configurations.bind_int(1, target.connector);
    while (configurations.step()) checksum_ += configurations.read_row();
  }
}

std::int64_t StoreSqlReplay::insert_configuration(const ReplayTarget& target,
                                                  const NewConfiguration& configuration) {
  const std::int64_t pk = insert(target, configuration);
  change_config_count(target.connector, +1);
  return pk;
}

void StoreSqlReplay::remove_configuration(const ReplayTarget& target, std::int64_t pk) {
  auto& remove = statements_->delete_configuration;
  remove.bind_int(1, pk);
  remove.run();
  change_config_count(target.connector, -1);
}

}  // namespace bench
