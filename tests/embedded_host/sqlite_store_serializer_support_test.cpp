// The SQLite store's statements beyond the host's contract, which the embedded serializers use:
// existence checks that read no record and a connector save that keeps the stored count; and the
// in-memory store's own database.
#include "integrations/embedded_host/sqlite_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::embedded_host::SqliteRecordStore;

host::Connector stored_connector(SqliteRecordStore& store, const std::string& name) {
  host::Connector connector;
  connector.name = name;
  connector.version = "1.0.0";
  connector.label = name;
  connector.agent = "agent-1";
  store.save_connector(connector);
  return connector;
}

TEST(SqliteStoreSerializerSupport, ExistenceChecksFindOnlyStoredRecords) {
  SqliteRecordStore store(":memory:");
  const auto connector = stored_connector(store, "imap");
  host::Agent agent{0, "agent-1", "one", false};
  store.save_agent(agent);

  EXPECT_TRUE(store.connector_exists(connector.id));
  EXPECT_FALSE(store.connector_exists(connector.id + 1));
  EXPECT_TRUE(store.agent_exists("agent-1"));
  const std::vector<std::string> absent = {"agent-2", "", "agent-1 ", "x' OR '1'='1"};
  for (const auto& agent_id : absent) {
    EXPECT_FALSE(store.agent_exists(agent_id)) << agent_id;
  }
  store.delete_connector(connector.id);
  EXPECT_FALSE(store.connector_exists(connector.id));
}

TEST(SqliteStoreSerializerSupport, SavingKeepingTheCountWritesAllElseAndReadsTheCountBack) {
  SqliteRecordStore store(":memory:");
  auto held = stored_connector(store, "imap");
  store.add_to_config_count(held.id, 3);  // configurations created while the record is held
  held.label = "IMAP mail";
  held.active = false;
  held.metadata = Value{{"ingestion_modes", {"notification"}}};
  held.config_count = 99;  // a stale count in memory must not reach the store

  store.save_connector_keeping_count(held);

  EXPECT_EQ(held.config_count, 3);
  const auto stored = store.get_connector_by_id(held.id);
  EXPECT_EQ(stored.config_count, 3);
  EXPECT_EQ(stored.label, "IMAP mail");
  EXPECT_FALSE(stored.active);
  EXPECT_EQ(stored.metadata, held.metadata);
}

TEST(SqliteStoreSerializerSupport, SavingKeepingTheCountStoresAGoneOrNewConnector) {
  SqliteRecordStore store(":memory:");
  auto gone = stored_connector(store, "imap");
  store.delete_connector(gone.id);
  gone.config_count = 4;
  store.save_connector_keeping_count(gone);
  EXPECT_EQ(store.get_connector_by_id(gone.id).config_count, 4);

  host::Connector fresh;
  fresh.name = "smtp";
  fresh.version = "1.0.0";
  store.save_connector_keeping_count(fresh);
  ASSERT_NE(fresh.id, 0);
  EXPECT_EQ(store.get_connector_by_id(fresh.id).name, "smtp");
}

TEST(SqliteStoreSerializerSupport, InMemoryStoresShareNothing) {
  SqliteRecordStore first(":memory:");
  SqliteRecordStore second(":memory:");
  host::Agent agent{0, "agent-1", "one", false};
  first.save_agent(agent);
  EXPECT_TRUE(first.agent_exists("agent-1"));
  EXPECT_FALSE(second.agent_exists("agent-1"));
  EXPECT_TRUE(second.all_agents().empty());
}

}  // namespace
