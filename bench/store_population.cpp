// The fast fill of a record store.
#include "bench/store_population.hpp"

#include "bench/raw_sqlite.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/embedded_host/sqlite_record_rows.hpp"
#include "integrations/embedded_host/sqlite_statement.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

namespace host = integrations::connectors::host;
using integrations::embedded_host::RecordRows;
using integrations::embedded_host::SqliteStatement;
namespace record_sql = integrations::embedded_host::record_sql;

// Inserts `record` through the store's own insert and binding of its fields; the statement is
// left ready for the next record.
template <typename Record>
void insert_record(SqliteStatement& insert, const Record& record) {
  RecordRows<Record>::bind_fields(insert, record);
  insert.run();
  insert.reset();
}

std::uint64_t mixed(std::uint64_t value) {
  // splitmix64: spreads consecutive indexes over the whole key space.
  value += 0x9e3779b97f4a7c15ULL;
  value = (value ^ (value >> 30U)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27U)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31U);
}

// The key of the shape's agent, inserted when the store does not hold it yet.
std::int64_t agent_key(sqlite3* database, const std::string& agent_id) {
  {
    RawStatement find(database, "SELECT id FROM agents WHERE agent_id = ? ORDER BY id");
    find.bind_text(1, agent_id);
    if (find.step()) {
      const auto key = find.column_int(0);
      find.reset();
      return key;
    }
  }
  SqliteStatement insert(database, record_sql::insert<host::Agent>(false));
  insert_record(insert, host::Agent{0, agent_id, agent_id, true});
  return sqlite3_last_insert_rowid(database);
}

void fill_rows(sqlite3* database, const StoreShape& shape, FilledStore& filled) {
  filled.agent_key = agent_key(database, shape.agent_id);
  filled.connectors =
      (shape.configurations + kConfigurationsPerConnector - 1) / kConfigurationsPerConnector;
  const std::int64_t target_index = filled.connectors / 2;

  SqliteStatement connector_insert(database, record_sql::insert<host::Connector>(false));
  SqliteStatement configuration_insert(database, record_sql::insert<host::Configuration>(false));
  host::Connector connector;
  connector.version = kFilledVersion;
  connector.agent = shape.agent_id;
  connector.status = "Completed";
  connector.config_schema = host::Value::parse(shape.config_schema);
  host::Configuration configuration;
  configuration.agent = shape.agent_id;
  std::int64_t index = 0;
  for (std::int64_t connector_index = 0; connector_index < filled.connectors; ++connector_index) {
    const std::int64_t count = std::min(kConfigurationsPerConnector, shape.configurations - index);
    connector.name = fmt::format("bench-connector-{}", connector_index);
    connector.label = connector.name;
    connector.config_count = count;
    insert_record(connector_insert, connector);
    configuration.connector = sqlite3_last_insert_rowid(database);
    for (std::int64_t within = 0; within < count; ++within, ++index) {
      configuration.config_id = reproducible_uuid(index);
      configuration.name = fmt::format("configuration-{}", index);
      configuration.is_default = within == 0;
      configuration.config = host::Value::parse(filled_config(index, shape.encrypted_password));
      insert_record(configuration_insert, configuration);
      if (connector_index == target_index && within == 0) {
        filled.target_connector = *configuration.connector;
        filled.target_connector_name = connector.name;
        filled.target_configuration = sqlite3_last_insert_rowid(database);
      }
    }
  }
}

struct IndexDefinition {
  std::string name;
  std::string sql;
};

// The indexes the store defines on the tables a fill writes.
std::vector<IndexDefinition> filled_table_indexes(sqlite3* database) {
  RawStatement select(database,
                      "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                      "NULL AND tbl_name IN ('agents', 'connectors', 'configurations')");
  std::vector<IndexDefinition> indexes;
  while (select.step()) {
    indexes.push_back({std::string(select.column_text(0)), std::string(select.column_text(1))});
  }
  return indexes;
}

}  // namespace

std::string benchmark_config_schema() {
  return R"({"fields":[{"name":"host","type":"text","required":true},)"
         R"({"name":"port","type":"integer"},)"
         R"({"name":"password","type":"password","required":true}]})";
}

std::string filled_config(std::int64_t index, const std::string& encrypted_password) {
  return fmt::format(R"({{"host":"host-{}.example.com","port":443,"password":"{}"}})", index,
                     encrypted_password);
}

std::string reproducible_uuid(std::int64_t index) {
  const auto high = mixed(static_cast<std::uint64_t>(index));
  const auto low = mixed(high);
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", high >> 32U, (high >> 16U) & 0xffffU,
                     high & 0xfffU, 0x8000U | ((low >> 48U) & 0x3fffU), low & 0xffffffffffffULL);
}

FilledStore fill_store(sqlite3* database, const StoreShape& shape) {
  if (shape.configurations < 1) {
    throw std::invalid_argument("a filled store holds one configuration at least");
  }
  // A large cache for the fill alone keeps the pages in memory while they grow.
  execute_on(database, "PRAGMA cache_size = -262144");
  execute_on(database, "BEGIN");
  FilledStore filled;
  try {
    // Building an index over rows already there sorts once; growing it row by row costs a
    // search per row, most of a fill's time. The store's own index definitions come back as
    // they were.
    const auto indexes = filled_table_indexes(database);
    for (const auto& index : indexes) execute_on(database, "DROP INDEX " + index.name);
    fill_rows(database, shape, filled);
    for (const auto& index : indexes) execute_on(database, index.sql);
    execute_on(database, "COMMIT");
  } catch (...) {
    execute_on(database, "ROLLBACK");
    throw;
  }
  execute_on(database, "PRAGMA cache_size = -2000");  // SQLite's default again
  return filled;
}

}  // namespace bench
