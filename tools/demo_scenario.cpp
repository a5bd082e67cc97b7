// The bundled demonstration scenario, in the format of docs/scenario-format.md.
#include "tools/demo_scenario.hpp"

namespace integrations::tools {

// Supplies a whole scenario as JSON text built into the program; nothing is parsed or checked
// here. The text first describes the starting state, with one local agent, one connector folder
// and scripted package commands, and then lists calls to be made in order. The calls build on each
// other: later ones change and delete what earlier ones created, so moving or removing one alters
// everything after it. The returned view points at a string literal, so it stays valid for the
// whole run of the program and the caller has nothing to free.
std::string_view demo_scenario_text() {
  // The raw literal ends only at its json delimiter, so quotes and parentheses inside need no
  // escaping. Some values must be changed together. The entry under uuids is the config_id that
  // the update and delete calls ask for. The connector number 1 in the configuration calls is
  // mailer, the first one installed. The name and version of mailer are repeated in the folder,
  // the install data and the later instances. The install command for radar fits both install
  // entries, and its failure comes from the longer one, with exit status 1.
  return R"json({
  "description": "connector-ops demo: the connector-operations module on one node of the embedded host. A connector is installed, configured, changed and deleted again; two things go wrong on the way. Package commands, the connector folders and the connector's own code are scripted, so nothing on this machine is touched.",
  "records": {
    "agents": [{"agent_id": "self-agent", "name": "this node", "is_local": true}]
  },
  "folders": [
    {"name": "mailer", "version": "1.0.0",
     "info": {"name": "mailer", "version": "1.0.0", "label": "Mailer"}}
  ],
  "platform": {
    "commands": [
      {"argv": ["sudo", "/bin/yum", "install"], "stdout": "Complete!\n"},
      {"argv": ["sudo", "/bin/yum", "install", "-y", "tarvo-connector-radar-1.2.0"],
       "stderr": "No package tarvo-connector-radar-1.2.0 available.\n", "exit_status": 1},
      {"argv": ["sudo", "/bin/yum", "remove"], "stdout": "Removed.\n"}
    ]
  },
  "uuids": ["5b0d7c9e-3f1a-4c2b-9d8e-7a6f5e4d3c2b"],
  "calls": [
    {"note": "Install the mailer connector: the record is saved as in progress, the package is installed in the background, and the master is told, with the connector's info.json.",
     "class": "SelfOperations", "operation": "connector_install",
     "arguments": {"data": {"name": "mailer", "version": "1.0.0", "label": "Mailer",
                            "rpm_name": "tarvo-connector-mailer-1.0.0",
                            "config_schema": {"fields": [{"name": "host", "type": "text", "required": true},
                                                         {"name": "password", "type": "password"}]}}}},
    {"note": "Install a connector whose package the package manager cannot find: the install fails in the background and the master is told.",
     "class": "SelfOperations", "operation": "connector_install",
     "arguments": {"data": {"name": "radar", "version": "1.2.0", "rpm_name": "tarvo-connector-radar-1.2.0"}}},
    {"note": "Install mailer again: it is installed already, so nothing starts.",
     "class": "SelfOperations", "operation": "connector_install",
     "arguments": {"data": {"name": "mailer", "version": "1.0.0", "rpm_name": "tarvo-connector-mailer-1.0.0"}}},
    {"note": "Configure mailer: the configuration gets a new config_id, its password is stored encrypted, the connector's code sees it in clear, the answer shows it masked.",
     "agent": "self-agent", "operation": "create_connector_config",
     "arguments": {"data": {"connector": 1, "name": "main", "default": true,
                            "config": {"host": "smtp.example.com", "password": "s3cret"}}}},
    {"note": "A configuration without the host that the connector's schema requires is refused.",
     "agent": "self-agent", "operation": "create_connector_config",
     "arguments": {"data": {"connector": 1, "name": "incomplete", "config": {"password": "x"}}}},
    {"note": "Move the configuration to another host; the masked password sent back keeps the stored one.",
     "agent": "self-agent", "operation": "update_connector_config",
     "arguments": {"instance": {"config_id": "5b0d7c9e-3f1a-4c2b-9d8e-7a6f5e4d3c2b"},
                   "data": {"connector": 1, "name": "main",
                            "config": {"host": "mail.example.com", "password": "******"}},
                   "partial": true}},
    {"note": "Switch the connector off: the host is told of the changed flag.",
     "agent": "self-agent", "operation": "connector_detail_update",
     "arguments": {"data": {"active": false},
                   "instance": {"name": "mailer", "version": "1.0.0", "agent": "self-agent"},
                   "partial": true}},
    {"note": "Delete the configuration: the master is told, then the connector's code.",
     "agent": "self-agent", "operation": "delete_connector_config",
     "arguments": {"instance": {"config_id": "5b0d7c9e-3f1a-4c2b-9d8e-7a6f5e4d3c2b"}}},
    {"note": "Delete the connector: its folder and record go, and its package is removed in the background.",
     "agent": "self-agent", "operation": "connector_detail_delete",
     "arguments": {"instance": {"name": "mailer", "version": "1.0.0", "agent": "self-agent"},
                   "remove_rpm": false}}
  ]
})json";
}

}  // namespace integrations::tools
