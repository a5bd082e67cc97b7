// The list of host call names against the recorders: every recording facility and every object
// the recording host hands out records each of its calls under a listed name, and every listed
// name is one that a recorder makes, so a fault planned on a listed call can fire.
#include "integrations/test_host/host_call_names.hpp"
#include "tests/support/module_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace host = integrations::connectors::host;
using host::Value;
using integrations::test_host::host_call_names;
using integrations::test_host::is_known_host_call;

using Drive = std::function<void(const host::Host&)>;

// Builds on ModuleTest, which supplies the recording host and its call log, and adds one stored
// connector with scripted code, so that calls which look up a connector have one to find.
class HostCallNamesTest : public ModuleTest {
 protected:
  HostCallNamesTest() {
    host::Connector record;
    record.name = "mailer";
    record.version = "1.0.0";
    record.agent = "self-agent";
    // Keeps the record that add_connector returns and not the one passed in, because the drives
    // below refer to the stored connector by its id.
    connector = add_connector(record);
    // The connector_code drives get their object from utils.get_connector_instance for this
    // connector, so its code has to be scripted before any of them runs.
    script_code(connector);
  }

  // Each listed call, made through the recording host, with the calls it needs before it.
  std::map<std::string, Drive> drives() {
    // A local copy that the lambdas capture by value. The returned map outlives this function, so
    // a reference to a local would dangle by the time a drive runs.
    const host::Connector c = connector;
    // Goes through the recording host itself, so a drive built on it records two calls:
    // "utils.get_connector_instance" first, then for example "connector_code.verify_health". The
    // serializer helpers below work the same way with their "serializers." calls.
    const auto code = [c](const host::Host& h) {
      return h.utils->get_connector_instance(c.name, c.version, c);
    };
    const auto configuration_serializer = [](const host::Host& h) {
      return h.serializers->configuration(nullptr, Value::object(), false);
    };
    // The serializer keeps a pointer to the record it changes.
    const auto detail_serializer = [this](const host::Host& h) {
      // The record is a fixture member because it must outlive this lambda for as long as the
      // serializer is used. It is set afresh on each use, so changes a save made to it do not
      // carry over into the next drive. Capturing this also means that the drives are usable only
      // while the fixture exists.
      detail_instance = connector;
      return h.serializers->connector_detail(&detail_instance, Value{{"label", "Mail"}}, true);
    };
    const auto action_serializer = [](const host::Host& h) {
      return h.serializers->execute_action(Value::object());
    };
    // Each lambda that captures this gets its own copy, so what one call does to the Value cannot
    // reach another drive. Those lambdas are mutable because a by-value capture is otherwise const
    // and could not be passed to a call that changes it in place.
    Value scratch = Value::object();
    // The key is the name that the drive has to record. Being a std::map, the table runs in key
    // order and not in the order written here: the annotations drive comes before the runtime
    // ones. A repeated key would be dropped silently, with the first entry kept, so a new drive
    // needs a name of its own.
    return {
        {"runtime.uuid4", [](const host::Host& h) { h.runtime->uuid4(); }},
        {"runtime.now_seconds", [](const host::Host& h) { h.runtime->now_seconds(); }},
        {"runtime.stack_trace", [](const host::Host& h) { h.runtime->stack_trace(); }},
        {"files.exists", [](const host::Host& h) { h.files->exists("/no/such/folder"); }},
        {"files.remove_tree", [](const host::Host& h) { h.files->remove_tree("/no/such/folder"); }},
        {"files.read_text", [](const host::Host& h) { h.files->read_text("/no/such/file"); }},
        {"commands.run",
         [](const host::Host& h) {
           h.commands->run({"rpm", "-qia"});
         }},
        {"threads.start", [](const host::Host& h) { h.threads->start("idle", [] {}); }},
        {"annotations.remove_connector_from_annotation",
         [c](const host::Host& h) { h.annotations->remove_connector_from_annotation(c.id, "x"); }},
        {"audit.publish_audit_and_notify",
         [](const host::Host& h) {
           h.audit->publish_audit_and_notify(Value::object(), "Create", "Connectors", "x", "k", "m",
                                             std::nullopt);
         }},
        {"logger.error", [](const host::Host& h) { h.logger->error("e"); }},
        {"logger.exception", [](const host::Host& h) { h.logger->exception("x"); }},
        {"logger.info", [](const host::Host& h) { h.logger->info("i"); }},
        {"logger.warn", [](const host::Host& h) { h.logger->warn("w"); }},
        {"constants.get", [](const host::Host& h) { h.constants->get("REMOTE_STATUS"); }},
        {"settings.get", [](const host::Host& h) { h.settings->get("SELF_ID"); }},
        {"records.in_transaction", [](const host::Host& h) { h.records->in_transaction([] {}); }},
        {"records.first_agent",
         [](const host::Host& h) { static_cast<void>(h.records->first_agent("self-agent")); }},
        {"records.get_agent", [](const host::Host& h) { h.records->get_agent("self-agent"); }},
        {"records.resolve_agent",
         [](const host::Host& h) {
           // The cast to void marks the result as dropped on purpose; the test looks at the log
           // and not at the answer.
           static_cast<void>(h.records->resolve_agent(std::string("self-agent")));
         }},
        {"records.save_agent",
         [](const host::Host& h) {
           host::Agent agent;
           agent.agent_id = "agent-new";
           h.records->save_agent(agent);
         }},
        {"records.connectors_with_id",
         [c](const host::Host& h) { h.records->connectors_with_id(c.id); }},
        {"records.get_connector_by_id",
         [c](const host::Host& h) { h.records->get_connector_by_id(c.id); }},
        {"records.connectors_matching",
         [c](const host::Host& h) {
           h.records->connectors_matching(c.name, c.version, "self-agent");
         }},
        {"records.get_connector",
         [c](const host::Host& h) { h.records->get_connector(c.name, c.version, "self-agent"); }},
        {"records.save_connector",
         [c](const host::Host& h) {
           // The captured record is const inside the lambda, and saving may write to the record it
           // is given, so the call gets a copy it can change.
           auto copy = c;
           h.records->save_connector(copy);
         }},
        {"records.delete_connector", [](const host::Host& h) { h.records->delete_connector(999); }},
        {"records.delete_connectors_matching",
         [](const host::Host& h) {
           // Names a connector other than the fixture's "mailer", so drives later in key order,
           // such as records.get_connector, still have the stored one to find.
           h.records->delete_connectors_matching("gone", "0", "self-agent");
         }},
        {"records.update_connector_remote_status",
         [c](const host::Host& h) { h.records->update_connector_remote_status(c.id, nullptr); }},
        {"records.add_to_config_count",
         [c](const host::Host& h) { h.records->add_to_config_count(c.id, 0); }},
        {"records.configuration_with_pk",
         [](const host::Host& h) { static_cast<void>(h.records->configuration_with_pk(999)); }},
        {"records.first_configuration_with_config_id",
         [](const host::Host& h) {
           static_cast<void>(h.records->first_configuration_with_config_id("none"));
         }},
        {"records.configurations_with_config_id_and_agent",
         [](const host::Host& h) {
           h.records->configurations_with_config_id_and_agent("none", "self-agent");
         }},
        {"records.configurations_of_connector",
         [c](const host::Host& h) { h.records->configurations_of_connector(c.id); }},
        {"records.clear_default_configurations",
         [c](const host::Host& h) { h.records->clear_default_configurations(c.id, "self-agent"); }},
        {"records.save_configuration",
         [c](const host::Host& h) {
           // Linked to the stored connector through its id, as the operation further down is, so
           // the save refers to a connector that exists.
           host::Configuration configuration;
           configuration.connector = c.id;
           configuration.config_id = "scratch";
           h.records->save_configuration(configuration);
         }},
        {"records.delete_configuration",
         [](const host::Host& h) { static_cast<void>(h.records->delete_configuration(999)); }},
        {"records.set_configuration_counted",
         [](const host::Host& h) { h.records->set_configuration_counted(999, true); }},
        {"records.first_operation_of_connector",
         [c](const host::Host& h) {
           static_cast<void>(h.records->first_operation_of_connector(c.id));
         }},
        {"records.save_operation",
         [c](const host::Host& h) {
           host::Operation operation;
           operation.connector = c.id;
           h.records->save_operation(operation);
         }},
        {"records.latest_execute_action",
         [](const host::Host& h) {
           static_cast<void>(h.records->latest_execute_action(1, "a", "Completed"));
         }},
        {"records.save_execute_action",
         [](const host::Host& h) {
           // Left at its defaults: the record's content does not matter, because even a refused
           // save counts as long as the call was recorded.
           host::ExecuteAction request;
           h.records->save_execute_action(request);
         }},
        {"records.record_execute_action_answer",
         [](const host::Host& h) {
           static_cast<void>(h.records->record_execute_action_answer(1, nullptr, nullptr, 0));
         }},
        {"serializers.configuration", [=](const host::Host& h) { configuration_serializer(h); }},
        {"serializers.configurations",
         [](const host::Host& h) { h.serializers->configurations({}); }},
        {"serializers.connector_detail", [=](const host::Host& h) { detail_serializer(h); }},
        {"serializers.execute_action", [=](const host::Host& h) { action_serializer(h); }},
        {"configuration_serializer.is_valid",
         [=](const host::Host& h) { configuration_serializer(h)->is_valid(false); }},
        {"configuration_serializer.save",
         [=](const host::Host& h) { configuration_serializer(h)->save(); }},
        {"configuration_serializer.data",
         [=](const host::Host& h) { configuration_serializer(h)->data(); }},
        {"connector_detail_serializer.is_valid",
         [=](const host::Host& h) { detail_serializer(h)->is_valid(false); }},
        {"connector_detail_serializer.save",
         [=](const host::Host& h) { detail_serializer(h)->save(); }},
        {"connector_detail_serializer.data",
         [=](const host::Host& h) { detail_serializer(h)->data(); }},
        {"execute_action_serializer.is_valid",
         [=](const host::Host& h) { action_serializer(h)->is_valid(false); }},
        {"execute_action_serializer.save",
         [=](const host::Host& h) { action_serializer(h)->save(); }},
        {"execute_action_serializer.data",
         [=](const host::Host& h) { action_serializer(h)->data(); }},
        {"configuration_list_serializer.data",
         [](const host::Host& h) { h.serializers->configurations({})->data(); }},
        {"utils.broadcast_message",
         [](const host::Host& h) {
           // The two absent options are the method and the target agent.
           h.utils->broadcast_message(Value::object(), "n", "m", std::nullopt, std::nullopt);
         }},
        {"utils.omit_password",
         [scratch](const host::Host& h) mutable { h.utils->omit_password(scratch); }},
        {"utils.is_active_primary", [](const host::Host& h) { h.utils->is_active_primary(); }},
        {"utils.get_response_primary",
         [](const host::Host& h) {
           h.utils->get_response_primary("node", "/api", std::nullopt, std::nullopt);
         }},
        {"utils.validate_config",
         [](const host::Host& h) { h.utils->validate_config(Value::object(), Value::object()); }},
        {"utils.get_connector_instance", [=](const host::Host& h) { code(h); }},
        {"utils.update_pwd_field",
         [scratch](const host::Host& h) mutable {
           h.utils->update_pwd_field(scratch, Value::object(), Value::object());
         }},
        {"utils.decrypt_password",
         [scratch](const host::Host& h) mutable {
           h.utils->decrypt_password(scratch, Value::object());
         }},
        {"utils.encrypt_password",
         [scratch](const host::Host& h) mutable {
           // The scratch Value is the second argument here but the first in decrypt_password. A
           // temporary such as Value::object() could not bind to a non-const reference, so the
           // order matters when these calls are edited.
           h.utils->encrypt_password(Value::object(), scratch);
         }},
        {"utils.get_configuration",
         [c](const host::Host& h) {
           // Only the connector id is filled in; the other arguments keep their defaults.
           host::GetConfigurationArgs args;
           args.conn_id = c.id;
           h.utils->get_configuration(args);
         }},
        {"utils.on_active_status_update",
         [c](const host::Host& h) {
           h.utils->on_active_status_update(c.name, c.version, true, false, Value::array());
         }},
        {"utils.check_broadcast_to_cluster",
         [](const host::Host& h) { h.utils->check_broadcast_to_cluster(); }},
        {"utils.on_connector_delete",
         [c](const host::Host& h) {
           h.utils->on_connector_delete(c.name, c.version, Value::array());
         }},
        {"utils.get_connector_path",
         [c](const host::Host& h) { h.utils->get_connector_path(c.name, c.version); }},
        {"utils.insert_connector",
         [](const host::Host& h) {
           // Uses a name other than "mailer", so the insert does not collide with the connector
           // that the fixture stored.
           h.utils->insert_connector(Value{{"name", "pager"}, {"version", "1.0.0"}},
                                     Value::object(), false);
         }},
        {"rest.make_request",
         [](const host::Host& h) { h.rest->make_request(nullptr, "GET", Value::object()); }},
        {"views.install_or_remove_connector",
         [](const host::Host& h) {
           // The text is no real package, so the call is not meant to succeed. Host calls that it
           // makes on the way land in the same log and are checked against the list too.
           h.views->install_or_remove_connector("not a package", 999, "install", std::nullopt);
         }},
        {"connector_code.on_add_config",
         [=](const host::Host& h) { code(h)->on_add_config(Value::object(), true); }},
        {"connector_code.on_update_config",
         [=](const host::Host& h) {
           code(h)->on_update_config(Value::object(), Value::object(), true);
         }},
        {"connector_code.on_delete_config",
         [=](const host::Host& h) { code(h)->on_delete_config(Value::object()); }},
        {"connector_code.verify_health",
         [=](const host::Host& h) { code(h)->verify_health(Value::object(), true); }},
    };
  }

  // The connector as stored by the constructor. drives() copies it, so later changes to this
  // member do not reach drives already built, except the detail serializer ones, which read it
  // when they run.
  host::Connector connector;
  // The record that the connector detail serializer points to; it lives in the fixture so that the
  // pointer stays valid while the serializer is in use.
  host::Connector detail_instance;
};

TEST_F(HostCallNamesTest, EachRecorderRecordsItsCallsUnderListedNames) {
  // The map returned by drives() is a temporary, which the range-based for keeps alive until the
  // loop ends, so the references to its entries stay valid.
  for (const auto& [name, drive] : drives()) {
    SCOPED_TRACE(name);
    // Leaves only this drive's calls in the log. Without it, a name recorded by an earlier drive,
    // such as "utils.get_connector_instance", could satisfy the check for a later one that
    // recorded nothing.
    calls.clear();
    try {
      drive(recording.host());
    } catch (const std::exception&) {
      // What the call answers does not matter here, only that it was recorded.
    }
    const auto recorded = call_names();
    // Looks for the name anywhere in the log and not just in first place, because a drive may need
    // other calls first: "configuration_serializer.save" comes after "serializers.configuration".
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), name), recorded.end());
    // Covers the preparing calls and whatever else was recorded along the way, so a recorder that
    // writes a name missing from the list fails here even if no drive is keyed by that name.
    for (const auto& each : recorded) EXPECT_TRUE(is_known_host_call(each)) << each;
  }
}

// The other direction of the check above. That test shows that a drive records its own key, so
// here it is enough to compare keys, and no drive is run. A name added to the list therefore needs
// a drive in the table as well.
TEST_F(HostCallNamesTest, EveryListedNameIsOneARecorderMakes) {
  const auto table = drives();
  std::set<std::string> driven;
  for (const auto& entry : table) driven.insert(entry.first);
  for (const auto& name : host_call_names()) {
    // One way only: a listed name without a drive fails here, while a drive whose name is not
    // listed fails in the test above, once its call is recorded.
    EXPECT_TRUE(driven.contains(name)) << name << " is listed but no recorder call makes it";
  }
}

}  // namespace
