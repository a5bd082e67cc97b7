// The store's statements for each measured operation, in the order the store runs them.
#include "bench/sql_baseline.hpp"

#include "integrations/connectors/host/records.hpp"
#include "integrations/embedded_host/sqlite_record_rows.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace bench {

namespace {

namespace host = integrations::connectors::host;
using integrations::embedded_host::RecordRows;
namespace record_sql = integrations::embedded_host::record_sql;

// The statements built from the records' field lists are built as the store builds them.
const std::string kConnectorById = record_sql::select<host::Connector>("WHERE id = ? ORDER BY id");
// IS also matches a NULL column against a NULL parameter, where = would match no row.
const std::string kAgentById = record_sql::select<host::Agent>("WHERE agent_id IS ? ORDER BY id");
const std::string kConnectorByIdentity = record_sql::select<host::Connector>(
    "WHERE name IS ? AND version IS ? AND agent_id IS ? ORDER BY id");
const std::string kConfigurationsByConfigIdAndAgent =
    record_sql::select<host::Configuration>("WHERE config_id IS ? AND agent_id IS ? ORDER BY pk");
constexpr const char* kConnectorExists = "SELECT 1 FROM connectors WHERE id = ?";
constexpr const char* kAgentExists = "SELECT 1 FROM agents WHERE agent_id = ? LIMIT 1";
const std::string kConfigurationsOfConnector =
    record_sql::select<host::Configuration>("WHERE connector_id = ? ORDER BY pk");
// The last condition limits the write to rows that are the default now, so the other
// configurations of the connector are not rewritten.
constexpr const char* kClearDefaults =
    "UPDATE configurations SET is_default = 0 WHERE connector_id = ? AND agent_id IS ? AND "
    "is_default = 1";
const std::string kInsertConfiguration = record_sql::insert<host::Configuration>(false);
const std::string kUpdateConfiguration = record_sql::update<host::Configuration>();
// The store's one transaction around writes that go together.
constexpr const char* kBeginChange = "SAVEPOINT record_change";
// Must name the same savepoint as kBeginChange. When no other transaction is open around it, the
// release is what commits.
constexpr const char* kEndChange = "RELEASE record_change";
constexpr const char* kDeleteConfiguration = "DELETE FROM configurations WHERE pk = ?";
constexpr const char* kSetCounted = "UPDATE configurations SET counted = ? WHERE pk = ?";
constexpr const char* kAddToConfigCount =
    "UPDATE connectors SET config_count = config_count + ? WHERE id = ?";
// Every field but the count, which the store keeps and reads back; the count's parameter is
// bound and unused.
const std::string kUpdateConnectorKeepingCount =
    record_sql::update_keeping<host::Connector>("config_count");

const std::string kInsertConnector = record_sql::insert<host::Connector>(false);
// Counts afresh from the configuration rows instead of applying a delta, and leaves out rows whose
// counted flag is 0. A connector with three configurations, one of them not counted, gets 2.
constexpr const char* kRecountConfigurations =
    "UPDATE connectors SET config_count = (SELECT COUNT(*) FROM configurations WHERE "
    "configurations.connector_id = connectors.id AND configurations.counted) WHERE id = ?";
constexpr const char* kDeleteConnector = "DELETE FROM connectors WHERE id = ?";

// The columns of the connector select: the key, then the store's fields in their order.
const int kConnectorColumns = static_cast<int>(RecordRows<host::Connector>::columns().size()) + 1;

// A configuration column's parameter in the insert and the update, as the store binds it.
int configuration_parameter(std::string_view column) {
  const auto& columns = RecordRows<host::Configuration>::columns();
  const auto found = std::find(columns.begin(), columns.end(), column);
  if (found == columns.end())
    throw std::logic_error("no configuration column " + std::string(column));
  // SQLite numbers parameters from 1 and the column list starts at 0, so the first column is
  // parameter 1.
  return static_cast<int>(found - columns.begin()) + 1;
}

// These numbers are looked up once, during static initialization, so binding costs no search by
// name. A column that is missing from the list throws there, which ends the process before
// anything is measured.
const int kConfigIdParameter = configuration_parameter("config_id");
const int kNameParameter = configuration_parameter("name");
const int kDefaultParameter = configuration_parameter("is_default");
const int kConfigParameter = configuration_parameter("config");
const int kConnectorParameter = configuration_parameter("connector_id");
const int kAgentParameter = configuration_parameter("agent_id");
const int kStatusParameter = configuration_parameter("status");
const int kRemoteStatusParameter = configuration_parameter("remote_status");
const int kCountedParameter = configuration_parameter("counted");
// The update's key follows the columns.
const int kKeyParameter = static_cast<int>(RecordRows<host::Configuration>::columns().size()) + 1;

}  // namespace

// The prepared statements of one replay, compiled once on its connection and then only bound and
// stepped, so that the cost of preparing them stays out of the measured operations. Preparing
// needs the tables to exist already, and the connection has to stay open for as long as this
// object lives.
struct StoreSqlReplay::Statements {
  explicit Statements(sqlite3* database)
      : connector_by_id(database, kConnectorById),
        connector_by_identity(database, kConnectorByIdentity),
        configurations_by_config_id_and_agent(database, kConfigurationsByConfigIdAndAgent),
        agent_by_id(database, kAgentById),
        configurations_of_connector(database, kConfigurationsOfConnector),
        connector_exists(database, kConnectorExists),
        agent_exists(database, kAgentExists),
        clear_defaults(database, kClearDefaults),
        insert_configuration(database, kInsertConfiguration),
        update_configuration(database, kUpdateConfiguration),
        delete_configuration(database, kDeleteConfiguration),
        set_counted(database, kSetCounted),
        add_to_config_count(database, kAddToConfigCount),
        update_connector(database, kUpdateConnectorKeepingCount),
        insert_connector(database, kInsertConnector),
        recount_configurations(database, kRecountConfigurations),
        delete_connector(database, kDeleteConnector),
        begin_change(database, kBeginChange),
        end_change(database, kEndChange) {}

  // Several methods share these statements, so each use must leave its statement rewound: a select
  // is stepped until it gives false, a write goes through run(). SQLite refuses new bindings on a
  // statement that is still in the middle of its rows.
  RawStatement connector_by_id;
  RawStatement connector_by_identity;
  RawStatement configurations_by_config_id_and_agent;
  RawStatement agent_by_id;
  RawStatement configurations_of_connector;
  RawStatement connector_exists;
  RawStatement agent_exists;
  RawStatement clear_defaults;
  RawStatement insert_configuration;
  RawStatement update_configuration;
  RawStatement delete_configuration;
  RawStatement set_counted;
  RawStatement add_to_config_count;
  RawStatement update_connector;
  RawStatement insert_connector;
  RawStatement recount_configurations;
  RawStatement delete_connector;
  RawStatement begin_change;
  RawStatement end_change;
};

// Gives a position in StoredConnector::fields, counted from 0; the statement parameter for the
// same column is one higher. An unknown column is a programming error and throws.
std::size_t StoredConnector::field_index(std::string_view column) {
  const auto& columns = RecordRows<host::Connector>::columns();
  const auto found = std::find(columns.begin(), columns.end(), column);
  if (found == columns.end()) throw std::logic_error("no connector column " + std::string(column));
  return static_cast<std::size_t>(found - columns.begin());
}

// Turns a connector record into the values its statements bind. Fields are appended in visiting
// order and later bound purely by position, so that order has to agree with RecordRows' column
// list. The key is kept apart in id because it is not one of those columns.
StoredConnector StoredConnector::of(const host::Connector& connector) {
  StoredConnector stored;
  stored.id = connector.id;
  host::visit_fields(connector, [&](const auto& field, const auto& member) {
    using FieldType = std::remove_cvref_t<decltype(field)>;
    using Member = std::remove_cvref_t<decltype(member)>;
    // A field that is not stored has no column; adding a value for it would shift every later one
    // to the wrong parameter.
    if constexpr (integrations::embedded_host::record_columns::kStored<FieldType>) {
      if constexpr (std::is_same_v<Member, std::string>) {
        stored.fields.emplace_back(member);
      } else if constexpr (std::is_same_v<Member, std::optional<std::string>>) {
        // An absent optional becomes an empty Field, which stays distinct from an empty string.
        stored.fields.push_back(member ? Field{*member} : Field{});
      } else if constexpr (std::is_same_v<Member, bool>) {
        // Booleans are held as the integers 1 and 0, the same form the configuration statements
        // bind.
        stored.fields.emplace_back(std::int64_t{member ? 1 : 0});
      } else if constexpr (std::is_same_v<Member, std::int64_t>) {
        stored.fields.emplace_back(member);
      } else if constexpr (std::is_same_v<Member, std::optional<std::int64_t>>) {
        stored.fields.push_back(member ? Field{*member} : Field{});
      } else {
        // What is left must be a JSON value, stored as its text. A record field of a new type
        // stops the build here until a branch is added for it.
        static_assert(std::is_same_v<Member, host::Value>, "a field the store cannot hold");
        const auto text = integrations::embedded_host::json_column(member, field.name);
        stored.fields.push_back(text ? Field{*text} : Field{});
      }
    }
  });
  return stored;
}

// The connection is borrowed: it is kept for reading the last row id and the change count, and is
// not closed here.
StoreSqlReplay::StoreSqlReplay(sqlite3* database)
    : database_(database), statements_(std::make_unique<Statements>(database)) {}

// Defaulted here and not in the class because the unique_ptr can only delete Statements where that
// type is complete.
StoreSqlReplay::~StoreSqlReplay() = default;

// Steps through to the end, which both reads the row and rewinds the statement for its next user.
// The checksum gives the reads a visible result, so the compiler cannot drop them.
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

// Looks a connector up by name, version and agent, taking the first two from the record's own
// fields and the agent from the target.
void StoreSqlReplay::read_connector_by_identity(const ReplayTarget& target,
                                                const StoredConnector& connector) {
  auto& select = statements_->connector_by_identity;
  // The positions are searched for on the first call only, since the column list is the same for
  // each connector.
  static const std::size_t name_field = StoredConnector::field_index("name");
  static const std::size_t version_field = StoredConnector::field_index("version");
  // std::get throws when the field does not hold text, so the connector must have a name, and
  // likewise a version.
  select.bind_text(1, std::get<std::string>(connector.fields[name_field]));
  select.bind_text(2, std::get<std::string>(connector.fields[version_field]));
  select.bind_text(3, target.agent_id);
  while (select.step()) checksum_ += select.read_row();
}

void StoreSqlReplay::check_agent(const ReplayTarget& target) {
  auto& agent = statements_->agent_exists;
  agent.bind_text(1, target.agent_id);
  while (agent.step()) checksum_ += agent.read_row();
}

// Binds the fields to parameters 1, 2, 3 and so on in their stored order. The insert and the
// update both rely on this, and the update's key takes the first parameter after them. The vector
// must hold one entry per column, with an empty Field for NULL, or the later values land in the
// wrong columns.
void StoreSqlReplay::bind_fields(RawStatement& statement, const StoredConnector& connector) {
  int parameter = 1;
  for (const auto& field : connector.fields) {
    if (const auto* number = std::get_if<std::int64_t>(&field)) {
      statement.bind_int(parameter, *number);
    } else if (const auto* text = std::get_if<std::string>(&field)) {
      statement.bind_text(parameter, *text);
    } else {
      statement.bind_null(parameter);
    }
    ++parameter;
  }
}

// Two existence checks, the connector first and then the agent. Their outcome only feeds the
// checksum: a missing row does not stop the replay, so the target has to name rows that exist.
void StoreSqlReplay::check_references(const ReplayTarget& target) {
  auto& connector = statements_->connector_exists;
  connector.bind_int(1, target.connector);
  while (connector.step()) checksum_ += connector.read_row();
  check_agent(target);
}

// Reads the configurations that have this config_id on the target's agent. Finding none is the
// normal case for a create, and the look-up is still part of its cost.
void StoreSqlReplay::read_copies(const ReplayTarget& target, const std::string& config_id) {
  auto& select = statements_->configurations_by_config_id_and_agent;
  select.bind_text(1, config_id);
  select.bind_text(2, target.agent_id);
  while (select.step()) checksum_ += select.read_row();
}

// Sets only the flag on the configuration row. The connector's config_count does not follow by
// itself; a caller that changes one has to settle the other with change_config_count.
void StoreSqlReplay::set_counted(std::int64_t pk, bool counted) {
  auto& update = statements_->set_counted;
  update.bind_int(1, counted ? 1 : 0);
  update.bind_int(2, pk);
  update.run();
}

// Adds to the stored number inside the statement, so the current count need not be read first; a
// negative delta lowers it.
void StoreSqlReplay::change_config_count(std::int64_t connector, std::int64_t delta) {
  auto& update = statements_->add_to_config_count;
  update.bind_int(1, delta);
  update.bind_int(2, connector);
  update.run();
}

// Has to run before the row that becomes the default is written. Run afterwards, it would clear
// that row's flag as well.
void StoreSqlReplay::clear_defaults(const ReplayTarget& target) {
  auto& clear = statements_->clear_defaults;
  clear.bind_int(1, target.connector);
  clear.bind_text(2, target.agent_id);
  clear.run();
}

// The one place that writes a new configuration row, shared by the local, remote and pending
// creates. It stores the counted flag but leaves the connector's config_count to the caller.
// Without a remote_status the column is bound as NULL, not as empty text.
std::int64_t StoreSqlReplay::insert(const ReplayTarget& target,
                                    const NewConfiguration& configuration,
                                    const std::optional<std::string>& remote_status, bool counted) {
  auto& insert = statements_->insert_configuration;
  insert.bind_text(kConfigIdParameter, configuration.config_id);
  insert.bind_text(kNameParameter, configuration.name);
  insert.bind_int(kDefaultParameter, configuration.is_default ? 1 : 0);
  insert.bind_text(kConfigParameter, configuration.config);
  insert.bind_int(kConnectorParameter, target.connector);
  insert.bind_text(kAgentParameter, target.agent_id);
  insert.bind_int(kStatusParameter, 1);
  if (remote_status) {
    insert.bind_text(kRemoteStatusParameter, *remote_status);
  } else {
    insert.bind_null(kRemoteStatusParameter);
  }
  insert.bind_int(kCountedParameter, counted ? 1 : 0);
  insert.run();
  // The row id belongs to the connection and is replaced by the next insert on it, so it is read
  // straight after the run.
  return sqlite3_last_insert_rowid(database_);
}

// Replays a local create: the reads and checks come first, outside the savepoint, and the writes
// inside it. The copies are read twice on purpose, because the store looks once before its
// transaction and once more within it, and both belong to the cost.
std::int64_t StoreSqlReplay::create_configuration(const ReplayTarget& target,
                                                  const NewConfiguration& configuration) {
  read_connector(target.connector);  // the connector the request names
  read_agent(target.agent_id);       // the connector's agent, target of the acknowledgement
  // The input is validated against the copy held before the store is taken.
  read_copies(target, configuration.config_id);
  check_references(target);  // the serializer's checks of the connector and the agent
  // The look-up of a held copy again, the default switch, the row and its count go together.
  statements_->begin_change.run();
  read_copies(target, configuration.config_id);
  if (configuration.is_default) clear_defaults(target);
  // The row goes in as counted and the connector's count rises by one right after, so the two
  // agree when the savepoint is released.
  const std::int64_t pk = insert(target, configuration, std::nullopt, /*counted=*/true);
  change_config_count(target.connector, +1);
  statements_->end_change.run();
  return pk;
}

// Replays the master's half of a remote create and returns the key of its pending copy, which the
// later acknowledgement needs as its pk. The connector is found by name and version here, since
// the request carries no connector id.
std::int64_t StoreSqlReplay::remote_create_configuration(const ReplayTarget& target,
                                                         const NewConfiguration& configuration,
                                                         const std::string& connector_name,
                                                         const std::string& connector_version,
                                                         const std::string& remote_status) {
  auto& connector = statements_->connector_by_identity;  // the connector the request names
  connector.bind_text(1, connector_name);
  connector.bind_text(2, connector_version);
  connector.bind_text(3, target.agent_id);
  while (connector.step()) checksum_ += connector.read_row();
  // A request without a config_id is checked before the store is taken; the copy is then stored
  // as any configuration is, and kept out of the count until its agent reports it created, in
  // one transaction.
  check_references(target);  // the serializer's checks of the connector and the agent
  statements_->begin_change.run();
  // The row is inserted as counted and then switched to 0 by a second statement, as the store
  // does. The end state is that of insert_pending_configuration, a flag of 0 and an unchanged
  // config_count, but with one more write to measure.
  const std::int64_t pk = insert(target, configuration, remote_status, /*counted=*/true);
  set_counted(pk, false);
  statements_->end_change.run();
  read_agent(target.agent_id);  // the agent the request is sent to
  return pk;
}

// Replays the agent's half of a remote create: it finds the agent and its connector, then runs the
// whole local create. Call it on the replay of the agent's own store, with that store's target,
// because the connector id may differ from the master's.
std::int64_t StoreSqlReplay::receive_configuration(const ReplayTarget& target,
                                                   const NewConfiguration& configuration,
                                                   const std::string& connector_name,
                                                   const std::string& connector_version) {
  read_agent(target.agent_id);                           // the receiving agent
  auto& connector = statements_->connector_by_identity;  // its own connector of that name
  connector.bind_text(1, connector_name);
  connector.bind_text(2, connector_version);
  connector.bind_text(3, target.agent_id);
  while (connector.step()) checksum_ += connector.read_row();
  return create_configuration(target, configuration);
}

// Applies an agent's answer to the master's copy. The pk must be the one
// remote_create_configuration returned. Pass counted as true when the answer makes a pending copy
// count for the first time; with false the row is saved and no count moves.
void StoreSqlReplay::acknowledge_configuration(const ReplayTarget& target,
                                               const ChangedConfiguration& configuration,
                                               bool counted) {
  // The look-up of the master's copy, its save, its counted state and the count go together.
  statements_->begin_change.run();
  read_copies(target, configuration.config_id);
  write_configuration(target, configuration);
  if (counted) {
    // Flag and count move together: a copy at counted 0 under a connector with a count of 4 ends
    // at 1 and 5. Doing this twice for one copy would raise the count to 6 with no row to match.
    set_counted(configuration.pk, true);
    change_config_count(target.connector, +1);
  }
  statements_->end_change.run();
}

// Replays a local update. No count is touched, as the configuration stays with its connector.
void StoreSqlReplay::update_configuration(const ReplayTarget& target,
                                          const ChangedConfiguration& configuration) {
  read_agent(target.agent_id);       // the configuration's agent
  read_connector(target.connector);  // the connector the request names
  check_references(target);          // the serializer's checks of the connector and the agent
  // The default switch and the save go together.
  statements_->begin_change.run();
  // The old default is cleared before the save, so the saved row keeps the flag it is given.
  if (configuration.is_default) clear_defaults(target);
  write_configuration(target, configuration);
  statements_->end_change.run();
}

// Saves a whole configuration row by its key, for both the local update and the acknowledgement.
// It opens no savepoint of its own; the two callers have one open around it.
void StoreSqlReplay::write_configuration(const ReplayTarget& target,
                                         const ChangedConfiguration& configuration) {
  auto& update = statements_->update_configuration;
  update.bind_text(kConfigIdParameter, configuration.config_id);
  update.bind_text(kNameParameter, configuration.name);
  update.bind_int(kDefaultParameter, configuration.is_default ? 1 : 0);
  update.bind_text(kConfigParameter, configuration.config);
  update.bind_int(kConnectorParameter, target.connector);
  update.bind_text(kAgentParameter, target.agent_id);
  update.bind_int(kStatusParameter, 1);
  update.bind_text(kRemoteStatusParameter, configuration.remote_status);
  // The key is the parameter after the last column: with 9 columns it would be number 10.
  update.bind_int(kKeyParameter, configuration.pk);
  update.run();
  // An update whose key matches nothing is no error to SQLite. Without this check a wrong pk would
  // be timed as a quick, successful operation.
  if (sqlite3_changes64(database_) != 1) throw std::runtime_error("the replay updated no row");
}

// Replays a local delete. The count drops by one whether or not a row went, so pk must name an
// existing, counted configuration of the target's connector.
void StoreSqlReplay::delete_configuration(const ReplayTarget& target, std::int64_t pk) {
  read_agent(target.agent_id);       // the configuration's agent
  read_connector(target.connector);  // the configuration's connector
  // The row and its count go together.
  statements_->begin_change.run();
  auto& remove = statements_->delete_configuration;
  remove.bind_int(1, pk);
  remove.run();
  change_config_count(target.connector, -1);
  statements_->end_change.run();
}

// Reads the target's connector back as the values to bind, so that a later update or insert can
// write the same content. It is the counterpart of StoredConnector::of for a record that is
// already in the database.
StoredConnector StoreSqlReplay::stored_connector(const ReplayTarget& target) {
  auto& select = statements_->connector_by_id;
  select.bind_int(1, target.connector);
  if (!select.step()) throw std::runtime_error("the replay found no connector");
  StoredConnector connector;
  connector.id = select.column_int(0);
  // Column 0 is the key, so column n of the row becomes fields[n - 1], the order bind_fields
  // expects.
  for (int column = 1; column < kConnectorColumns; ++column) {
    if (select.column_is_null(column)) {
      // NULL is kept as an empty entry instead of being skipped, so that the positions after it
      // still match.
      connector.fields.emplace_back(std::monostate{});
    } else if (select.column_is_integer(column)) {
      connector.fields.emplace_back(select.column_int(column));
    } else {
      // Copied into a string because the view is valid only until the next step.
      connector.fields.emplace_back(std::string(select.column_text(column)));
    }
  }
  // Steps past the row just read so that the statement rewinds itself; read_connector binds the
  // same statement next.
  while (select.step()) {
  }
  return connector;
}

// Replays a connector update. The save is a single statement and needs no savepoint. With
// active_changed the connector's configurations are read too, so the cost of that case grows with
// their number.
void StoreSqlReplay::update_connector(const ReplayTarget& target, const StoredConnector& connector,
                                      bool active_changed) {
  read_agent(target.agent_id);  // the connector's agent, target of the acknowledgement
  write_connector(connector);
  if (active_changed) {
    // The connector's configurations, for the hook told of the changed flag.
    auto& configurations = statements_->configurations_of_connector;
    configurations.bind_int(1, target.connector);
    while (configurations.step()) checksum_ += configurations.read_row();
  }
}

// Puts a counted configuration in place without the reads and checks of create_configuration, for
// setting up or restoring a store. It opens no savepoint, so the row and the count are separate
// writes unless the caller has a transaction open.
std::int64_t StoreSqlReplay::insert_configuration(const ReplayTarget& target,
                                                  const NewConfiguration& configuration) {
  const std::int64_t pk = insert(target, configuration, std::nullopt, /*counted=*/true);
  change_config_count(target.connector, +1);
  return pk;
}

// Undoes insert_configuration or create_configuration: the row goes and the count drops by one.
// For a copy that was not counted use discard_configuration, or the count ends one too low.
void StoreSqlReplay::remove_configuration(const ReplayTarget& target, std::int64_t pk) {
  auto& remove = statements_->delete_configuration;
  remove.bind_int(1, pk);
  remove.run();
  change_config_count(target.connector, -1);
}

// The connector's config_count stays as it is, which makes discard_configuration the matching way
// to take the row out again.
std::int64_t StoreSqlReplay::insert_pending_configuration(const ReplayTarget& target,
                                                          const NewConfiguration& configuration,
                                                          const std::string& remote_status) {
  // A copy still pending on its agent is not counted yet.
  return insert(target, configuration, remote_status, /*counted=*/false);
}

// Deletes the row and leaves the count alone. A copy that has been acknowledged as counted also
// needs add_to_config_count with -1, as the round trip's restore does.
void StoreSqlReplay::discard_configuration(std::int64_t pk) {
  auto& remove = statements_->delete_configuration;
  remove.bind_int(1, pk);
  remove.run();
}

// Lets a caller correct the count on its own, after a change to the rows that did not adjust it.
void StoreSqlReplay::add_to_config_count(const ReplayTarget& target, std::int64_t delta) {
  change_config_count(target.connector, delta);
}

// The key is bound after the fields: with 20 fields it is parameter 21. The statement gives the
// kept count back as a row, so it is stepped to its end and read like a select instead of going
// through run().
void StoreSqlReplay::write_connector(const StoredConnector& connector) {
  auto& update = statements_->update_connector;
  bind_fields(update, connector);
  update.bind_int(static_cast<int>(connector.fields.size()) + 1, connector.id);
  while (update.step()) checksum_ += static_cast<std::uint64_t>(update.column_int(0));
}

// Replays the master's record of an install sent to an agent. The earlier record is looked up
// before the insert, as the new row would otherwise be found too. The returned id is needed for
// acknowledge_install and discard_connector.
std::int64_t StoreSqlReplay::remote_install_connector(const ReplayTarget& target,
                                                      const StoredConnector& connector) {
  // The look-up of an earlier record and the record's save go together.
  statements_->begin_change.run();
  read_connector_by_identity(target, connector);  // an earlier record of the package
  read_agent(target.agent_id);                    // the agent the request is sent to
  check_agent(target);                            // the serializer's check of the agent
  const std::int64_t id = insert_connector(connector);
  statements_->end_change.run();
  return id;
}

// Replays the agent's answer to an install. connector.id must be the master's record, since the
// save, the recount and the last read all go by it, while the look-up goes by name, version and
// the target's agent.
void StoreSqlReplay::acknowledge_install(const ReplayTarget& target,
                                         const StoredConnector& connector) {
  check_agent(target);  // the reporting agent is known here
  // The look-up of the record in progress, its save, its recount and its reading go together.
  statements_->begin_change.run();
  read_connector_by_identity(target, connector);  // the master's record of the install
  write_connector(connector);
  auto& recount = statements_->recount_configurations;
  recount.bind_int(1, connector.id);
  // The save keeps the old config_count, so the count is worked out afterwards from the rows, and
  // the read that follows sees the new value.
  recount.run();
  read_connector(connector.id);  // the record as now stored
  statements_->end_change.run();
}

// Only the fields are bound; connector.id is ignored, and the key of the new row is the one
// returned.
std::int64_t StoreSqlReplay::insert_connector(const StoredConnector& connector) {
  auto& insert = statements_->insert_connector;
  bind_fields(insert, connector);
  insert.run();
  return sqlite3_last_insert_rowid(database_);
}

// Removes a record by the id that remote_install_connector or insert_connector returned, so that
// the next run starts without an earlier record of the same package.
void StoreSqlReplay::discard_connector(std::int64_t id) {
  auto& remove = statements_->delete_connector;
  remove.bind_int(1, id);
  remove.run();
}

}  // namespace bench
