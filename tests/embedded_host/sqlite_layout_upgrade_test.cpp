// Store files of every earlier layout, built as the releases that wrote them laid them down,
// open in the current layout with their records; a file whose rows cannot take the upgrade, or
// of a newer layout, is refused and left as it was.
#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/sqlite_database.hpp"
#include "integrations/embedded_host/sqlite_layout.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include "tests/support/earlier_store_layouts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::embedded_host::current_layout_version;
using integrations::embedded_host::SqliteDatabase;
using integrations::embedded_host::SqliteRecordStore;
using store_layouts::kCountedCopies;
using store_layouts::kDeletionTrigger;
using store_layouts::kFirstRelease;
using store_layouts::kForeignKeyUnversioned;

// Records as those releases wrote them. The configuration with key 9 was deleted, so the next
// configuration must not be given key 9 again.
constexpr const char* kEarlierRows = R"sql(
INSERT INTO agents (agent_id, name, is_local) VALUES ('agent-1', 'one', 1);
INSERT INTO connectors (name, version, label, agent_id, status, remote_status, active, metadata,
  config_schema, config_count, install_result, system, playbook_collections, rpm_name,
  rpm_full_name)
VALUES ('ssh', '1.0.0', 'SSH', 'agent-1', 'Completed', NULL, 1, '{"b":1,"a":2}', '{}', 1, '{}', 0,
  '[]', 'cyops-connector-ssh', 'cyops-connector-ssh-1.0.0');
INSERT INTO configurations (config_id, name, is_default, config, connector_id, agent_id, status,
  remote_status) VALUES ('c-1', 'main', 1, '{"host":"h"}', 1, 'agent-1', 1, NULL);
INSERT INTO configurations (pk, config_id, name, is_default, config, connector_id, agent_id,
  status, remote_status) VALUES (9, 'c-gone', 'old', 0, '{}', 1, 'agent-1', 1, NULL);
DELETE FROM configurations WHERE pk = 9;
INSERT INTO operations (connector_id, operation) VALUES (1, '{"step":"send"}');
INSERT INTO execute_actions (connector_id, configuration, agent, remote_status, action,
  request_payload, result, modified) VALUES (1, '"c-1"', '"agent-1"', '"in-progress"',
  '"health_check"', NULL, NULL, 1700000000);
)sql";

struct EarlierLayout {
  const char* name;
  std::string tables;
  int version;  // the layout it is, as the upgrade names it
  bool versioned;
};

// The last one is the current layout until the next change makes it an earlier one.
const std::vector<EarlierLayout>& earlier_layouts() {
  static const std::vector<EarlierLayout> layouts{
      {"first release", kFirstRelease, 1, false},
      {"deletion trigger", std::string(kFirstRelease) + kDeletionTrigger, 1, false},
      {"foreign key, unversioned", kForeignKeyUnversioned, 2, false},
      {"foreign key, version 2", std::string(kForeignKeyUnversioned) + "PRAGMA user_version = 2;",
       2, true},
      {"counted copies, version 3", kCountedCopies, 3, true},
      // A field added since needs a step of its own: without it a file of this version is taken
      // as it is and lacks the field's column.
      {"without the config_id index, version 4",
       std::string(kCountedCopies) + "DROP INDEX configurations_by_config_id;"
                                     "PRAGMA user_version = 4;",
       4, true},
  };
  return layouts;
}

std::filesystem::path store_path(const std::string& name) {
  auto path = std::filesystem::temp_directory_path() /
              ("layout-upgrade-" + name + "-" + std::to_string(::getpid()) + ".sqlite3");
  std::filesystem::remove(path);
  return path;
}

std::filesystem::path earlier_file(const EarlierLayout& layout, const std::string& extra_sql) {
  auto path = store_path(layout.name);
  SqliteDatabase earlier(path.string());
  earlier.execute_script(layout.tables.c_str());
  earlier.execute_script(kEarlierRows);
  earlier.execute_script(extra_sql.c_str());
  return path;
}

// What a reader of the file depends on: each table's columns and foreign keys, the indexes with
// their columns, the triggers; the file's version apart.
std::string layout_of(const std::filesystem::path& path) {
  SqliteDatabase database(path.string());
  std::string layout;
  auto tables = database.statement(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
      "ORDER BY name");
  std::vector<std::string> names;
  while (tables->step()) names.push_back(tables->column_text(0));
  for (const auto& table : names) {
    layout += "table " + table + "\n";
    auto columns = database.statement(
        "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || pk FROM pragma_table_info(?)");
    columns->bind_text(1, table);
    while (columns->step()) layout += "  " + columns->column_text(0) + "\n";
    auto keys = database.statement(
        "SELECT \"from\" || ' -> ' || \"table\" || '.' || \"to\" || ' ' || on_delete "
        "FROM pragma_foreign_key_list(?)");
    keys->bind_text(1, table);
    while (keys->step()) layout += "  key " + keys->column_text(0) + "\n";
  }
  auto indexes = database.statement(
      "SELECT type || ' ' || name || ' on ' || tbl_name || ' ' || "
      "coalesce((SELECT group_concat(name, ',') FROM pragma_index_info(m.name)), '') "
      "FROM sqlite_master AS m WHERE type IN ('index', 'trigger') ORDER BY type, name");
  while (indexes->step()) layout += indexes->column_text(0) + "\n";
  return layout;
}

int version_of(const std::filesystem::path& path) {
  SqliteDatabase database(path.string());
  auto version = database.statement("PRAGMA user_version");
  version->step();
  return static_cast<int>(version->column_int(0));
}

std::string refusal_opening(const std::filesystem::path& path) {
  try {
    SqliteRecordStore store(path.string());
  } catch (const host::DataLayerError& error) {
    return error.what();
  }
  return "opened";
}

const std::filesystem::path& fresh_file() {
  static const std::filesystem::path path = [] {
    auto fresh = store_path("fresh");
    SqliteRecordStore store(fresh.string());
    return fresh;
  }();
  return path;
}

TEST(StoreLayoutUpgrade, AFreshFileIsGivenTheCurrentVersion) {
  EXPECT_EQ(version_of(fresh_file()), current_layout_version());
  const auto before = layout_of(fresh_file());
  { SqliteRecordStore reopened(fresh_file().string()); }
  EXPECT_EQ(layout_of(fresh_file()), before);
}

TEST(StoreLayoutUpgrade, AnEarlierFileOpensInTheCurrentLayoutWithItsRecords) {
  for (const auto& layout : earlier_layouts()) {
    SCOPED_TRACE(layout.name);
    const auto path = earlier_file(layout, "");
    {
      SqliteRecordStore store(path.string());
      EXPECT_EQ(store.get_agent("agent-1").name, "one");
      EXPECT_EQ(store.get_connector_by_id(1).metadata, Value::parse(R"({"b":1,"a":2})"));
      const auto configurations = store.configurations_of_connector(1);
      ASSERT_EQ(configurations.size(), 1u);
      EXPECT_EQ(configurations[0].config_id, "c-1");
      EXPECT_TRUE(configurations[0].is_default);
      EXPECT_EQ(configurations[0].config, (Value{{"host", "h"}}));
      EXPECT_EQ(store.first_operation_of_connector(1)->operation, (Value{{"step", "send"}}));
      EXPECT_EQ(store.latest_execute_action("c-1", "health_check", "finished")->modified,
                1700000000);

      host::Configuration added;
      added.config_id = "c-2";
      added.connector = 1;
      added.agent = "agent-1";
      store.save_configuration(added);
      EXPECT_GT(added.pk, 9);

      host::Configuration orphan = added;
      orphan.pk = 0;
      orphan.config_id = "c-3";
      orphan.connector = 77;
      EXPECT_THROW(store.save_configuration(orphan), host::DataLayerError);

      store.delete_connector(1);
      EXPECT_FALSE(store.configuration_with_pk(configurations[0].pk).has_value());
      EXPECT_FALSE(store.configuration_with_pk(added.pk).has_value());
    }
    EXPECT_EQ(version_of(path), current_layout_version());
    EXPECT_EQ(layout_of(path), layout_of(fresh_file()));
  }
}

// A file of the foreign key's layout holds such a row only when something wrote it with foreign
// keys off; it is refused all the same.
TEST(StoreLayoutUpgrade, ConfigurationsWithoutTheirConnectorStopTheUpgradeAndKeepTheFile) {
  // Before the foreign key the upgrade names the configurations; after, SQLite's check finds them.
  const std::string unenforced =
      "1 configuration(s) name a connector that is not stored: 'c-orphan' (connector 42); delete "
      "these configurations or store their connectors, then open the store again";
  const std::string enforced =
      "a row of configurations (key 10) refers to a row of connectors that is not stored";
  for (const auto& layout : earlier_layouts()) {
    // A file of the current version is taken as it is.
    if (layout.versioned && layout.version == current_layout_version()) continue;
    SCOPED_TRACE(layout.name);
    const auto path = earlier_file(
        layout,
        "PRAGMA foreign_keys = OFF;"
        "INSERT INTO configurations (config_id, name, is_default, config, connector_id, "
        "agent_id, status) VALUES ('c-orphan', 'lost', 0, '{}', 42, 'agent-1', 1);");
    const auto before = layout_of(path);
    const std::string target =
        layout.version == current_layout_version()
            ? ""
            : " to layout version " + std::to_string(current_layout_version());
    EXPECT_EQ(refusal_opening(path),
              "cannot bring the record store '" + path.string() + "' of layout version " +
                  std::to_string(layout.version) + target +
                  " into use: " + (layout.version == 1 ? unenforced : enforced));
    EXPECT_EQ(version_of(path), layout.versioned ? layout.version : 0);
    EXPECT_EQ(layout_of(path), before);

    {
      SqliteDatabase(path.string())
          .execute_script("DELETE FROM configurations WHERE config_id = 'c-orphan';");
    }
    EXPECT_EQ(refusal_opening(path), "opened");
    EXPECT_EQ(version_of(path), current_layout_version());
  }
}

TEST(StoreLayoutUpgrade, AFileOfALaterOrUnknownVersionIsRefusedAndKept) {
  const int current = current_layout_version();
  for (const int version : {current + 1, -1}) {
    SCOPED_TRACE(version);
    const auto path = store_path("later");
    { SqliteRecordStore store(path.string()); }
    {
      SqliteDatabase(path.string())
          .execute_script(("PRAGMA user_version = " + std::to_string(version) + ";").c_str());
    }
    EXPECT_EQ(refusal_opening(path),
              "the record store '" + path.string() + "' has layout version " +
                  std::to_string(version) +
                  ", which this release cannot read: it reads layout versions up to " +
                  std::to_string(current) + "; open it with the release that wrote it");
    EXPECT_EQ(version_of(path), version);
  }
}

// Before a copy recorded whether the master counted it, a copy was counted when its create was
// reported finished: only the one still waiting for that report, as the create published it, was
// not.
TEST(StoreLayoutUpgrade, AnEarlierCopyAwaitingItsCreateReportIsNotCounted) {
  const std::string rows =
      "INSERT INTO configurations (config_id, name, is_default, config, connector_id, agent_id, "
      "status, remote_status) VALUES "
      "('c-pending', 'p', 0, '{}', 1, 'agent-1', 0, "
      "'{\"status\":\"in-progress\",\"message\":\"Configuration has been published to agent "
      "agent-1\"}'), "
      "('c-updating', 'u', 0, '{}', 1, 'agent-1', 1, '{\"status\":\"in-progress\"}'), "
      "('c-finished', 'f', 0, '{}', 1, 'agent-1', 1, "
      "'{\"status\":\"finished\",\"message\":\"configured\"}');";
  for (const auto& layout : earlier_layouts()) {
    // From layout 3 on a file records the counted state itself.
    if (layout.version >= 3) continue;
    SCOPED_TRACE(layout.name);
    const auto path = earlier_file(layout, rows);
    SqliteRecordStore store(path.string());
    const std::vector<std::pair<std::string, bool>> expected{
        {"c-1", true}, {"c-pending", false}, {"c-updating", true}, {"c-finished", true}};
    for (const auto& [config_id, counted] : expected) {
      SCOPED_TRACE(config_id);
      const auto copy = store.first_configuration_with_config_id(config_id);
      ASSERT_TRUE(copy.has_value());
      EXPECT_EQ(copy->counted, counted);
    }
  }
}

// Stands for fields added to the field lists after a file was written: the file lacks their
// columns, in a table that is rebuilt on the way (configurations, where the column returns to its
// place) and in tables that are not (where it is appended, as a new field is).
TEST(StoreLayoutUpgrade, AColumnTheFileLacksIsAddedWithItsFieldsDefault) {
  const auto path = earlier_file(earlier_layouts().front(),
                                 "ALTER TABLE connectors DROP COLUMN rpm_full_name;"
                                 "UPDATE configurations SET status = 0;"
                                 "ALTER TABLE configurations DROP COLUMN status;"
                                 "ALTER TABLE execute_actions DROP COLUMN modified;");
  {
    SqliteRecordStore store(path.string());
    EXPECT_EQ(store.get_connector_by_id(1).rpm_full_name, "");
    EXPECT_EQ(store.configurations_of_connector(1).at(0).status, host::Configuration{}.status);
    EXPECT_EQ(store.latest_execute_action("c-1", "health_check", "finished")->modified, 0);
  }
  EXPECT_EQ(layout_of(path), layout_of(fresh_file()));
}

}  // namespace
