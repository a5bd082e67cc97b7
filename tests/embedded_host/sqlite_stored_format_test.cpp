// The store's tables as files already written hold them: a store file made with the tables as
// they were first laid down opens and reads as before, and a fresh store lays down the same
// columns, with the same types, constraints and order.
#include "integrations/embedded_host/sqlite_database.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include "tests/support/earlier_store_layouts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::embedded_host::SqliteDatabase;
using integrations::embedded_host::SqliteRecordStore;

std::filesystem::path store_path(const std::string& name) {
  auto path = std::filesystem::temp_directory_path() /
              ("stored-format-" + name + "-" + std::to_string(::getpid()) + ".sqlite3");
  std::filesystem::remove(path);
  return path;
}

// Each column of the table as "name type notnull pk", in column order.
std::string column_layout(SqliteDatabase& database, const std::string& table) {
  auto columns = database.statement("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)");
  columns->bind_text(1, table);
  std::string layout;
  while (columns->step()) {
    layout += columns->column_text(0) + " " + columns->column_text(1) + " " +
              std::to_string(columns->column_int(2)) + " " +
              std::to_string(columns->column_int(3)) + "\n";
  }
  return layout;
}

TEST(StoredFormat, AFreshStoreLaysDownTheColumnsOfAnEarlierFile) {
  const auto earlier_path = store_path("earlier");
  const auto fresh_path = store_path("fresh");
  { SqliteDatabase(earlier_path.string()).execute_script(store_layouts::kFirstRelease); }
  { SqliteRecordStore store(fresh_path.string()); }
  SqliteDatabase earlier(earlier_path.string());
  SqliteDatabase fresh(fresh_path.string());
  for (const char* table :
       {"agents", "connectors", "configurations", "operations", "execute_actions"}) {
    SCOPED_TRACE(table);
    const auto layout = column_layout(earlier, table);
    ASSERT_FALSE(layout.empty());
    // Then the columns added since, which a store gives an earlier file when it opens it.
    EXPECT_EQ(column_layout(fresh, table).substr(0, layout.size()), layout);
  }
  { SqliteRecordStore opened(earlier_path.string()); }
  SqliteDatabase reopened(earlier_path.string());
  for (const char* table :
       {"agents", "connectors", "configurations", "operations", "execute_actions"}) {
    SCOPED_TRACE(std::string("opened ") + table);
    EXPECT_EQ(column_layout(reopened, table), column_layout(fresh, table));
  }
}

TEST(StoredFormat, ReadsAndUpdatesTheRowsOfAnEarlierFile) {
  const auto path = store_path("rows");
  {
    SqliteDatabase earlier(path.string());
    earlier.execute_script(store_layouts::kFirstRelease);
    earlier.execute_script(
        "INSERT INTO agents (agent_id, name, is_local) VALUES ('agent-1', 'one', 1);"
        "INSERT INTO connectors (name, version, label, agent_id, status, remote_status, active, "
        "metadata, config_schema, config_count, install_result, system, playbook_collections, "
        "rpm_name, rpm_full_name) VALUES ('ssh', '1.0.0', 'SSH', 'agent-1', 'Completed', "
        "'{\"status\":\"finished\"}', 0, '{\"b\":1,\"a\":2}', '{}', 3, '{}', 1, '[\"p\"]', "
        "'cyops-connector-ssh', 'cyops-connector-ssh-1.0.0');"
        "INSERT INTO configurations (config_id, name, is_default, config, connector_id, agent_id, "
        "status, remote_status) VALUES ('c-1', 'main', 1, '{\"host\":\"h\"}', 1, 'agent-1', 0, "
        "NULL);"
        "INSERT INTO execute_actions (connector_id, configuration, agent, remote_status, action, "
        "request_payload, result, modified) VALUES (1, '\"c-1\"', '\"agent-1\"', "
        "'\"in-progress\"', '\"health_check\"', NULL, NULL, 1700000000);");
  }
  SqliteRecordStore store(path.string());

  const auto agent = store.get_agent("agent-1");
  EXPECT_EQ(agent.name, "one");
  EXPECT_TRUE(agent.is_local);

  auto connector = store.get_connector_by_id(1);
  EXPECT_EQ(connector.label, "SSH");
  EXPECT_EQ(connector.agent, "agent-1");
  EXPECT_EQ(connector.remote_status, (Value{{"status", "finished"}}));
  EXPECT_FALSE(connector.active);
  EXPECT_EQ(connector.metadata, Value::parse(R"({"b":1,"a":2})"));
  EXPECT_EQ(connector.config_count, 3);
  EXPECT_TRUE(connector.system);
  EXPECT_EQ(connector.playbook_collections, Value::array({"p"}));
  EXPECT_EQ(connector.rpm_full_name, "cyops-connector-ssh-1.0.0");

  const auto configurations = store.configurations_of_connector(1);
  ASSERT_EQ(configurations.size(), 1u);
  EXPECT_EQ(configurations[0].config_id, "c-1");
  EXPECT_TRUE(configurations[0].is_default);
  EXPECT_EQ(configurations[0].config, (Value{{"host", "h"}}));
  EXPECT_EQ(configurations[0].agent, "agent-1");
  EXPECT_EQ(configurations[0].status, 0);
  EXPECT_TRUE(configurations[0].remote_status.is_null());
  // A copy stored before the counted state existed was counted when it was stored.
  EXPECT_TRUE(configurations[0].counted);

  const auto request = store.latest_execute_action("c-1", "health_check", "finished");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->agent, "agent-1");
  EXPECT_EQ(request->remote_status, "in-progress");
  EXPECT_EQ(request->modified, 1700000000);

  connector.label = "Secure shell";
  store.save_connector(connector);
  EXPECT_EQ(store.get_connector_by_id(1).label, "Secure shell");
  EXPECT_EQ(store.get_connector_by_id(1).config_count, 3);
}

}  // namespace
