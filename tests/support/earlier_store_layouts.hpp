// Store files as earlier releases laid them down, statement for statement: the tables, indexes
// and triggers each release wrote, for the tests that open such files.
#pragma once

namespace store_layouts {

// The first release: tables and indexes, a configuration's connector not enforced.
inline constexpr const char* kFirstRelease = R"sql(
CREATE TABLE IF NOT EXISTS agents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  agent_id TEXT NOT NULL,
  name TEXT NOT NULL,
  is_local INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS agents_by_agent_id ON agents (agent_id);

CREATE TABLE IF NOT EXISTS connectors (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  version TEXT NOT NULL,
  label TEXT NOT NULL,
  agent_id TEXT,
  status TEXT NOT NULL,
  remote_status TEXT,
  active INTEGER NOT NULL,
  metadata TEXT,
  config_schema TEXT,
  config_count INTEGER NOT NULL,
  install_result TEXT,
  system INTEGER NOT NULL,
  playbook_collections TEXT,
  rpm_name TEXT NOT NULL,
  rpm_full_name TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS connectors_by_name_version_agent
  ON connectors (name, version, agent_id);

CREATE TABLE IF NOT EXISTS configurations (
  pk INTEGER PRIMARY KEY AUTOINCREMENT,
  config_id TEXT NOT NULL,
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL,
  config TEXT,
  connector_id INTEGER,
  agent_id TEXT,
  status INTEGER NOT NULL,
  remote_status TEXT
);
CREATE INDEX IF NOT EXISTS configurations_by_config_id ON configurations (config_id);
CREATE INDEX IF NOT EXISTS configurations_by_config_id_agent
  ON configurations (config_id, agent_id);
CREATE INDEX IF NOT EXISTS configurations_by_connector_agent_default
  ON configurations (connector_id, agent_id, is_default);

CREATE TABLE IF NOT EXISTS operations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  connector_id INTEGER,
  operation TEXT
);
CREATE INDEX IF NOT EXISTS operations_by_connector ON operations (connector_id);

CREATE TABLE IF NOT EXISTS execute_actions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  connector_id INTEGER,
  configuration TEXT,
  agent TEXT,
  remote_status TEXT,
  action TEXT,
  request_payload TEXT,
  result TEXT,
  modified INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS execute_actions_by_configuration_action
  ON execute_actions (configuration, action, id);
)sql";

// The next releases added a trigger in place of the foreign key.
inline constexpr const char* kDeletionTrigger = R"sql(
CREATE TRIGGER IF NOT EXISTS connector_deletion_takes_its_configurations
  AFTER DELETE ON connectors
BEGIN
  DELETE FROM configurations WHERE connector_id = OLD.id;
END;
)sql";

// The release that replaced the trigger with the foreign key, before layout versions were kept.
inline constexpr const char* kForeignKeyUnversioned = R"sql(PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS agents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  agent_id TEXT NOT NULL,
  name TEXT NOT NULL,
  is_local INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS connectors (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  version TEXT NOT NULL,
  label TEXT NOT NULL,
  agent_id TEXT,
  status TEXT NOT NULL,
  remote_status TEXT,
  active INTEGER NOT NULL,
  metadata TEXT,
  config_schema TEXT,
  config_count INTEGER NOT NULL,
  install_result TEXT,
  system INTEGER NOT NULL,
  playbook_collections TEXT,
  rpm_name TEXT NOT NULL,
  rpm_full_name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS configurations (
  pk INTEGER PRIMARY KEY AUTOINCREMENT,
  config_id TEXT NOT NULL,
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL,
  config TEXT,
  connector_id INTEGER,
  agent_id TEXT,
  status INTEGER NOT NULL,
  remote_status TEXT,
  FOREIGN KEY (connector_id) REFERENCES connectors (id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS operations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  connector_id INTEGER,
  operation TEXT
);
CREATE TABLE IF NOT EXISTS execute_actions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  connector_id INTEGER,
  configuration TEXT,
  agent TEXT,
  remote_status TEXT,
  action TEXT,
  request_payload TEXT,
  result TEXT,
  modified INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS agents_by_agent_id ON agents (agent_id);
CREATE INDEX IF NOT EXISTS connectors_by_name_version_agent
  ON connectors (name, version, agent_id);
CREATE INDEX IF NOT EXISTS configurations_by_config_id ON configurations (config_id);
CREATE INDEX IF NOT EXISTS configurations_by_config_id_agent
  ON configurations (config_id, agent_id);
CREATE INDEX IF NOT EXISTS configurations_by_connector_agent_default
  ON configurations (connector_id, agent_id, is_default);
CREATE INDEX IF NOT EXISTS operations_by_connector ON operations (connector_id);
CREATE INDEX IF NOT EXISTS execute_actions_by_configuration_action
  ON execute_actions (configuration, action, id);
)sql";

// The release that recorded whether the master counted each copy, layout version 3: its tables
// in one script, then its indexes and its version.
inline constexpr const char* kCountedCopies = R"sql(CREATE TABLE IF NOT EXISTS agents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  agent_id TEXT NOT NULL,
  name TEXT NOT NULL,
  is_local INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS connectors (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  version TEXT NOT NULL,
  label TEXT NOT NULL,
  agent_id TEXT,
  status TEXT NOT NULL,
  remote_status TEXT,
  active INTEGER NOT NULL,
  metadata TEXT,
  config_schema TEXT,
  config_count INTEGER NOT NULL,
  install_result TEXT,
  system INTEGER NOT NULL,
  playbook_collections TEXT,
  rpm_name TEXT NOT NULL,
  rpm_full_name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS configurations (
  pk INTEGER PRIMARY KEY AUTOINCREMENT,
  config_id TEXT NOT NULL,
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL,
  config TEXT,
  connector_id INTEGER,
  agent_id TEXT,
  status INTEGER NOT NULL,
  remote_status TEXT,
  counted INTEGER NOT NULL DEFAULT 1,
  FOREIGN KEY (connector_id) REFERENCES connectors (id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS operations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  connector_id INTEGER,
  operation TEXT
);
CREATE TABLE IF NOT EXISTS execute_actions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  connector_id INTEGER,
  configuration TEXT,
  agent TEXT,
  remote_status TEXT,
  action TEXT,
  request_payload TEXT,
  result TEXT,
  modified INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS agents_by_agent_id ON agents (agent_id);
CREATE INDEX IF NOT EXISTS connectors_by_name_version_agent
  ON connectors (name, version, agent_id);
CREATE INDEX IF NOT EXISTS configurations_by_config_id ON configurations (config_id);
CREATE INDEX IF NOT EXISTS configurations_by_config_id_agent
  ON configurations (config_id, agent_id);
CREATE INDEX IF NOT EXISTS configurations_by_connector_agent_default
  ON configurations (connector_id, agent_id, is_default);
CREATE INDEX IF NOT EXISTS operations_by_connector ON operations (connector_id);
CREATE INDEX IF NOT EXISTS execute_actions_by_configuration_action
  ON execute_actions (configuration, action, id);
PRAGMA user_version = 3;
)sql";

}  // namespace store_layouts
