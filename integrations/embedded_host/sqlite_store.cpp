// The SQLite record store: each contract method as one or two fixed, parameterized statements.
#include "integrations/embedded_host/sqlite_store.hpp"

#include "integrations/embedded_host/sqlite_cached_sql.hpp"
#include "integrations/embedded_host/sqlite_database.hpp"
#include "integrations/embedded_host/sqlite_layout.hpp"
#include "integrations/embedded_host/sqlite_query_values.hpp"
#include "integrations/embedded_host/sqlite_record_rows.hpp"

#include <string_view>
#include <utility>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::Value;

namespace {

// The general template has no body, so a record type needs a specialization below before only_one
// or update_stored_record can be used with it.
template <typename Record>
constexpr std::string_view record_name();
template <>
constexpr std::string_view record_name<host::Agent>() {
  return "Agent";
}
template <>
constexpr std::string_view record_name<host::Connector>() {
  return "Connector";
}
template <>
constexpr std::string_view record_name<host::Configuration>() {
  return "Configuration";
}

// The records that the select `sql` (see record_sql::select) finds, with its parameters bound by
// `bind`. Callers build each text once and keep it: a look-up then costs no string building.
template <typename Record, typename Bind>
std::vector<Record> select_records(SqliteDatabase& database, const CachedSql& sql, Bind&& bind) {
  auto statement = database.statement(sql);
  std::forward<Bind>(bind)(*statement);
  std::vector<Record> records;
  while (statement->step()) {
    records.push_back(RecordRows<Record>::read(*statement));
  }
  return records;
}

// The first record in the select's order, or nothing for an empty result. The vector is taken by
// value, so its front can be moved out.
template <typename Record>
std::optional<Record> first_of(std::vector<Record> records) {
  if (records.empty()) return std::nullopt;
  return std::move(records.front());
}

// Exactly one record, as a single-record look-up requires.
template <typename Record>
Record only_one(std::vector<Record> records) {
  if (records.empty()) {
    throw typename Record::DoesNotExist(std::string(record_name<Record>()) +
                                        " matching query does not exist.");
  }
  // The count in the message is the real number of matches, which is why the selects behind this
  // check carry no LIMIT. Two agents with one agent_id give "get() returned more than one Agent --
  // it returned 2!".
  if (records.size() > 1) {
    throw typename Record::MultipleObjectsReturned(
        "get() returned more than one " + std::string(record_name<Record>()) + " -- it returned " +
        std::to_string(records.size()) + "!");
  }
  return std::move(records.front());
}

// The key's parameter in record_sql::update and in record_sql::insert(true): after the fields.
template <typename Record>
constexpr int key_parameter() {
  // bind_fields takes one parameter per column, numbered from 1, so with 5 columns the fields are
  // 1 to 5 and the key is 6.
  return static_cast<int>(RecordRows<Record>::columns().size()) + 1;
}

// Updates every field of the row with the record's key from `row`, the record's StoredRow;
// whether that row was there.
template <typename Record>
bool update_record(SqliteDatabase& database, Record& record, const StoredRow<Record>& row) {
  using Rows = RecordRows<Record>;
  static const CachedSql update_sql(record_sql::update<Record>());
  auto update = database.statement(update_sql);
  row.bind(*update);
  update->bind_int(key_parameter<Record>(), Rows::key(record));
  update->run();
  return database.changes() > 0;
}

// update_record for a record read earlier and held: a row gone meanwhile raises
// Record::DoesNotExist and stays gone.
template <typename Record>
void update_stored_record(SqliteDatabase& database, Record& record, const StoredRow<Record>& row) {
  if (!update_record(database, record, row)) {
    throw typename Record::DoesNotExist(std::string(record_name<Record>()) +
                                        " matching query does not exist.");
  }
}

// Inserts a record whose key is 0 and sets its key; otherwise updates every field of the row
// with that key, or inserts the record under its key when the row is gone, so a save never
// silently drops a record.
template <typename Record>
void save_record(SqliteDatabase& database, Record& record, const StoredRow<Record>& row) {
  using Rows = RecordRows<Record>;
  static const CachedSql insert_sql(record_sql::insert<Record>(false));
  static const CachedSql insert_with_key_sql(record_sql::insert<Record>(true));
  std::int64_t& key = Rows::key(record);
  if (key == 0) {
    auto insert = database.statement(insert_sql);
    row.bind(*insert);
    insert->run();
    key = database.last_insert_id();
    return;
  }
  if (update_record(database, record, row)) return;
  auto insert = database.statement(insert_with_key_sql);
  row.bind(*insert);
  insert->bind_int(key_parameter<Record>(), key);
  insert->run();
}

// Whether the probe `sql`, with its one parameter bound by `bind`, finds a row.
template <typename Bind>
bool finds_row(SqliteDatabase& database, const CachedSql& sql, Bind&& bind) {
  auto statement = database.statement(sql);
  std::forward<Bind>(bind)(*statement);
  return statement->step();
}

void run_delete(SqliteDatabase& database, const CachedSql& sql, std::int64_t key) {
  auto statement = database.statement(sql);
  statement->bind_int(1, key);
  statement->run();
}

// Binds the name, version and agent of a connector look-up to parameters 1 to 3.
void bind_connector_identity(SqliteStatement& statement, const Value& name, const Value& version,
                             const Value& agent_id) {
  // The converted values are temporaries, which is enough because bind_text has SQLite copy them
  // during the call. A missing value is bound as NULL.
  statement.bind_optional_text(1, text_argument(name, "name"));
  statement.bind_optional_text(2, text_argument(version, "version"));
  statement.bind_optional_text(3, text_argument(agent_id, "agent_id"));
}

const CachedSql& agent_by_id_sql() {
  static const CachedSql sql(record_sql::select<host::Agent>("WHERE agent_id IS ? ORDER BY id"));
  return sql;
}

const CachedSql& connector_by_id_sql() {
  static const CachedSql sql(record_sql::select<host::Connector>("WHERE id = ? ORDER BY id"));
  return sql;
}

const CachedSql& connector_by_identity_sql() {
  static const CachedSql sql(record_sql::select<host::Connector>(
      "WHERE name IS ? AND version IS ? AND agent_id IS ? ORDER BY id"));
  return sql;
}

}  // namespace

SqliteRecordStore::SqliteRecordStore(const std::string& database_path)
    : connections_(database_path) {
  open_in_current_layout(connections_.unshared_writer(), database_path);
  connections_.open_first_reader();
}

// Defined here, where SqliteDatabase is a complete type, as unique_ptr requires in order to delete
// it.
SqliteRecordStore::~SqliteRecordStore() = default;

// --- Transactions

void SqliteRecordStore::in_transaction(const std::function<void()>& work) {
  static const CachedSql begin("SAVEPOINT record_change");
  static const CachedSql undo("ROLLBACK TO record_change");
  static const CachedSql end("RELEASE record_change");
  auto database = connections_.transaction();
  database->statement(begin)->run();
  try {
    work();
  } catch (...) {
    // Undone and then ended, so the connection is never left inside a transaction.
    database->statement(undo)->run();
    database->statement(end)->run();
    throw;
  }
  database->statement(end)->run();
}

// --- Agents

std::optional<host::Agent> SqliteRecordStore::first_agent(const Value& agent_id) {
  const auto key = text_argument(agent_id, "agent_id");
  auto database = connections_.reader();
  return first_of(select_records<Agent>(*database, agent_by_id_sql(),
                                        [&](SqliteStatement& s) { s.bind_optional_text(1, key); }));
}

host::Agent SqliteRecordStore::get_agent(const Value& agent_id) {
  const auto key = text_argument(agent_id, "agent_id");
  auto database = connections_.reader();
  return only_one(select_records<Agent>(*database, agent_by_id_sql(),
                                        [&](SqliteStatement& s) { s.bind_optional_text(1, key); }));
}

std::optional<host::Agent> SqliteRecordStore::resolve_agent(
    const std::optional<std::string>& agent_id) {
  if (!agent_id) return std::nullopt;
  auto database = connections_.reader();
  auto found = first_of(select_records<Agent>(
      *database, agent_by_id_sql(), [&](SqliteStatement& s) { s.bind_text(1, *agent_id); }));
  if (!found) throw Agent::DoesNotExist("Agent matching query does not exist.");
  return found;
}

void SqliteRecordStore::save_agent(Agent& agent) {
  const StoredRow row(agent);
  auto database = connections_.writer();
  save_record(*database, agent, row);
}

// --- Connectors

std::vector<host::Connector> SqliteRecordStore::connectors_with_id(const Value& id) {
  const auto key = id_argument(id);
  auto database = connections_.reader();
  return select_records<Connector>(*database, connector_by_id_sql(),
                                   [&](SqliteStatement& s) { s.bind_optional_int(1, key); });
}

host::Connector SqliteRecordStore::get_connector_by_id(const Value& id) {
  // No lock is taken here: connectors_with_id locks for the query, and the check works on the
  // returned copy alone.
  return only_one(connectors_with_id(id));
}

std::vector<host::Connector> SqliteRecordStore::connectors_matching(const Value& name,
                                                                    const Value& version,
                                                                    const Value& agent_id) {
  auto database = connections_.reader();
  return select_records<Connector>(*database, connector_by_identity_sql(), [&](SqliteStatement& s) {
    bind_connector_identity(s, name, version, agent_id);
  });
}

host::Connector SqliteRecordStore::get_connector(const Value& name, const Value& version,
                                                 const Value& agent_id) {
  return only_one(connectors_matching(name, version, agent_id));
}

void SqliteRecordStore::save_connector(Connector& connector) {
  const StoredRow row(connector);
  auto database = connections_.writer();
  save_record(*database, connector, row);
}

void SqliteRecordStore::delete_connector(std::int64_t id) {
  auto database = connections_.writer();
  static const CachedSql sql("DELETE FROM connectors WHERE id = ?");
  run_delete(*database, sql, id);
}

void SqliteRecordStore::delete_connectors_matching(const Value& name, const Value& version,
                                                   const Value& agent_id) {
  auto database = connections_.writer();
  static const CachedSql sql(
      "DELETE FROM connectors WHERE name IS ? AND version IS ? AND agent_id IS ?");
  auto statement = database->statement(sql);
  bind_connector_identity(*statement, name, version, agent_id);
  statement->run();
}

void SqliteRecordStore::add_to_config_count(const Value& id, std::int64_t delta) {
  const auto key = id_argument(id);
  auto database = connections_.writer();
  // One statement, so the store applies overlapping changes one after the other.
  static const CachedSql sql("UPDATE connectors SET config_count = config_count + ? WHERE id = ?");
  auto statement = database->statement(sql);
  statement->bind_int(1, delta);
  statement->bind_optional_int(2, key);
  statement->run();
}

void SqliteRecordStore::update_connector_remote_status(std::int64_t id,
                                                       const Value& remote_status) {
  const auto stored = json_column(remote_status, "remote_status");
  auto database = connections_.writer();
  static const CachedSql sql("UPDATE connectors SET remote_status = ? WHERE id = ?");
  auto statement = database->statement(sql);
  statement->bind_optional_text(1, stored);
  statement->bind_int(2, id);
  statement->run();
  if (database->changes() == 0) {
    throw Connector::DoesNotExist("Connector matching query does not exist.");
  }
}

void SqliteRecordStore::recount_configurations(std::int64_t connector_id) {
  auto database = connections_.writer();
  static const CachedSql sql(
      "UPDATE connectors SET config_count = (SELECT COUNT(*) FROM configurations WHERE "
      "configurations.connector_id = connectors.id AND configurations.counted) WHERE id = ?");
  auto statement = database->statement(sql);
  statement->bind_int(1, connector_id);
  statement->run();
}

bool SqliteRecordStore::connector_exists(std::int64_t id) {
  static const CachedSql sql("SELECT 1 FROM connectors WHERE id = ?");
  auto database = connections_.reader();
  return finds_row(*database, sql, [&](SqliteStatement& s) { s.bind_int(1, id); });
}

bool SqliteRecordStore::agent_exists(const std::string& agent_id) {
  static const CachedSql sql("SELECT 1 FROM agents WHERE agent_id = ? LIMIT 1");
  auto database = connections_.reader();
  return finds_row(*database, sql, [&](SqliteStatement& s) { s.bind_text(1, agent_id); });
}

bool SqliteRecordStore::update_keeping_count(SqliteDatabase& database, Connector& connector,
                                             const StoredRow<Connector>& row) {
  static const CachedSql sql(record_sql::update_keeping<Connector>("config_count"));
  auto update = database.statement(sql);
  row.bind(*update);
  update->bind_int(key_parameter<Connector>(), connector.id);
  if (!update->step()) return false;
  connector.config_count = update->column_int(0);
  while (update->step()) {
  }
  return true;
}

void SqliteRecordStore::save_connector_keeping_count(Connector& connector) {
  const StoredRow row(connector);
  auto database = connections_.writer();
  if (connector.id != 0 && update_keeping_count(*database, connector, row)) return;
  save_record(*database, connector, row);
}

void SqliteRecordStore::update_connector(Connector& connector) {
  const StoredRow row(connector);
  auto database = connections_.writer();
  update_stored_record(*database, connector, row);
}

void SqliteRecordStore::update_connector_keeping_count(Connector& connector) {
  const StoredRow row(connector);
  auto database = connections_.writer();
  if (!update_keeping_count(*database, connector, row)) {
    throw Connector::DoesNotExist("Connector matching query does not exist.");
  }
}

// --- Configurations

std::optional<host::Configuration> SqliteRecordStore::configuration_with_pk(std::int64_t pk) {
  auto database = connections_.reader();
  static const CachedSql sql(record_sql::select<Configuration>("WHERE pk = ?"));
  return first_of(select_records<Configuration>(*database, sql,
                                                [&](SqliteStatement& s) { s.bind_int(1, pk); }));
}

std::optional<host::Configuration> SqliteRecordStore::first_configuration_with_config_id(
    const Value& config_id) {
  const auto key = text_argument(config_id, "config_id");
  auto database = connections_.reader();
  static const CachedSql sql(
      record_sql::select<Configuration>("WHERE config_id IS ? ORDER BY pk LIMIT 1"));
  return first_of(select_records<Configuration>(
      *database, sql, [&](SqliteStatement& s) { s.bind_optional_text(1, key); }));
}

std::vector<host::Configuration> SqliteRecordStore::configurations_with_config_id_and_agent(
    const Value& config_id, const Value& agent_id) {
  const auto key = text_argument(config_id, "config_id");
  const auto agent = text_argument(agent_id, "agent_id");
  auto database = connections_.reader();
  static const CachedSql sql(
      record_sql::select<Configuration>("WHERE config_id IS ? AND agent_id IS ? ORDER BY pk"));
  return select_records<Configuration>(*database, sql, [&](SqliteStatement& s) {
    s.bind_optional_text(1, key);
    s.bind_optional_text(2, agent);
  });
}

std::vector<host::Configuration> SqliteRecordStore::configurations_of_connector(
    const Value& connector_id) {
  const auto key = id_argument(connector_id);
  auto database = connections_.reader();
  static const CachedSql sql(
      record_sql::select<Configuration>("WHERE connector_id = ? ORDER BY pk"));
  return select_records<Configuration>(*database, sql,
                                       [&](SqliteStatement& s) { s.bind_optional_int(1, key); });
}

void SqliteRecordStore::clear_default_configurations(const Value& connector_id,
                                                     const Value& agent_id) {
  const auto key = id_argument(connector_id);
  const auto agent = text_argument(agent_id, "agent_id");
  auto database = connections_.writer();
  static const CachedSql sql(
      "UPDATE configurations SET is_default = 0 "
      "WHERE connector_id = ? AND agent_id IS ? AND is_default = 1");
  auto statement = database->statement(sql);
  statement->bind_optional_int(1, key);
  statement->bind_optional_text(2, agent);
  statement->run();
}

void SqliteRecordStore::save_configuration(Configuration& configuration) {
  const StoredRow row(configuration);
  auto database = connections_.writer();
  save_record(*database, configuration, row);
}

void SqliteRecordStore::update_configuration(Configuration& configuration) {
  const StoredRow row(configuration);
  auto database = connections_.writer();
  update_stored_record(*database, configuration, row);
}

bool SqliteRecordStore::delete_configuration(std::int64_t pk) {
  auto database = connections_.writer();
  static const CachedSql sql("DELETE FROM configurations WHERE pk = ?");
  run_delete(*database, sql, pk);
  return database->changes() > 0;
}

void SqliteRecordStore::set_configuration_counted(std::int64_t pk, bool counted) {
  auto database = connections_.writer();
  static const CachedSql sql("UPDATE configurations SET counted = ? WHERE pk = ?");
  auto statement = database->statement(sql);
  statement->bind_int(1, counted ? 1 : 0);
  statement->bind_int(2, pk);
  statement->run();
  if (database->changes() == 0) {
    throw Configuration::DoesNotExist("Configuration matching query does not exist.");
  }
}

// --- Operations

std::optional<host::Operation> SqliteRecordStore::first_operation_of_connector(
    const Value& connector_id) {
  const auto key = id_argument(connector_id);
  auto database = connections_.reader();
  static const CachedSql sql(
      record_sql::select<Operation>("WHERE connector_id = ? ORDER BY id LIMIT 1"));
  return first_of(select_records<Operation>(
      *database, sql, [&](SqliteStatement& s) { s.bind_optional_int(1, key); }));
}

void SqliteRecordStore::save_operation(Operation& operation) {
  const StoredRow row(operation);
  auto database = connections_.writer();
  save_record(*database, operation, row);
}

// --- Execute-action requests

std::optional<host::ExecuteAction> SqliteRecordStore::latest_execute_action(
    const Value& configuration, const Value& action, const Value& excluded_status) {
  const auto configuration_key = json_column(configuration, "configuration");
  const auto action_key = json_column(action, "action");
  auto database = connections_.reader();
  // json_extract gives NULL for a remote status without a "status" entry, and NULL IS NOT x holds
  // for every x but NULL: such a request is never excluded.
  static const CachedSql sql(record_sql::select<ExecuteAction>(
      "WHERE configuration IS ? AND action IS ? "
      "AND json_extract(remote_status, '$.status') IS NOT ? ORDER BY id DESC LIMIT 1"));
  return first_of(select_records<ExecuteAction>(*database, sql, [&](SqliteStatement& s) {
    s.bind_optional_text(1, configuration_key);
    s.bind_optional_text(2, action_key);
    bind_json_scalar(s, 3, excluded_status);
  }));
}

void SqliteRecordStore::save_execute_action(ExecuteAction& request) {
  const StoredRow row(request);
  auto database = connections_.writer();
  save_record(*database, request, row);
}

bool SqliteRecordStore::record_execute_action_answer(const Value& id, const Value& result,
                                                     const Value& remote_status,
                                                     std::int64_t modified) {
  const auto key = id_argument(id);
  const auto result_text = json_column(result, "result");
  const auto status_text = json_column(remote_status, "remote_status");
  auto database = connections_.writer();
  static const CachedSql sql(
      "UPDATE execute_actions SET result = ?, remote_status = ?, modified = ? WHERE id = ?");
  auto statement = database->statement(sql);
  statement->bind_optional_text(1, result_text);
  statement->bind_optional_text(2, status_text);
  statement->bind_int(3, modified);
  statement->bind_optional_int(4, key);
  statement->run();
  return database->changes() > 0;
}

std::optional<host::ExecuteAction> SqliteRecordStore::execute_action_with_id(const Value& id) {
  const auto key = id_argument(id);
  auto database = connections_.reader();
  static const CachedSql sql(record_sql::select<ExecuteAction>("WHERE id = ?"));
  return first_of(select_records<ExecuteAction>(
      *database, sql, [&](SqliteStatement& s) { s.bind_optional_int(1, key); }));
}

// --- Whole tables

namespace {

template <typename Record>
std::vector<Record> whole_table(SqliteDatabase& database) {
  static const CachedSql sql(
      record_sql::select<Record>("ORDER BY " + RecordRows<Record>::key_column()));
  return select_records<Record>(database, sql, [](SqliteStatement&) {});
}

}  // namespace

std::vector<host::Agent> SqliteRecordStore::all_agents() {
  auto database = connections_.reader();
  return whole_table<Agent>(*database);
}

std::vector<host::Connector> SqliteRecordStore::all_connectors() {
  auto database = connections_.reader();
  return whole_table<Connector>(*database);
}

std::vector<host::Configuration> SqliteRecordStore::all_configurations() {
  auto database = connections_.reader();
  return whole_table<Configuration>(*database);
}

std::vector<host::Operation> SqliteRecordStore::all_operations() {
  auto database = connections_.reader();
  return whole_table<Operation>(*database);
}

std::vector<host::ExecuteAction> SqliteRecordStore::all_execute_actions() {
  auto database = connections_.reader();
  return whole_table<ExecuteAction>(*database);
}

}  // namespace integrations::embedded_host
