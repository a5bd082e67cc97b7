// The connector lifecycle on this node: installing a connector package, requesting its removal,
// updating a connector's details and deleting a connector.
#include "integrations/connectors/connector_package_name.hpp"
#include "integrations/connectors/host/errors.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host_access.hpp"
#include "integrations/connectors/local_operations/connector_hook_configurations.hpp"
#include "integrations/connectors/local_operations/connector_removal_steps.hpp"
#include "integrations/connectors/local_operations/package_routine.hpp"
#include "integrations/connectors/local_operations/self_operations.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/connectors/primary_forwarding.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace integrations::connectors {

namespace {

using host::Response;
using host::status::HTTP_204_NO_CONTENT;
using host::status::HTTP_400_BAD_REQUEST;

// Both lines serve two places: the catch of the matching request method formats them, and
// start_package_routine receives them as an argument. The text of the error replaces {0}.
constexpr const char* kInstallFailureLine = "Error while installing the connector rpm Error :: {0}";
constexpr const char* kRemovalFailureLine =
    "Error while uninstalling the connector rpm Error :: {0}";

// Sets `key` in a request or result mapping; a value that is not a mapping fails like any write.
void set_entry(Value& mapping, const std::string& key, Value value) {
  // Null counts as no mapping here, so it is rejected instead of being turned into one by the
  // write below.
  if (!mapping.is_object()) {
    throw std::invalid_argument("cannot set entry '" + key + "' of a value of type " +
                                std::string(mapping.type_name()));
  }
  mapping[key] = std::move(value);
}

// Takes `key` out of the request mapping: its value, or `fallback` when it has none.
Value take_entry(Value& mapping, const std::string& key, Value fallback) {
  // The value is read before the key is erased, since afterwards only the fallback could be found.
  // Erasing matters because the same mapping later goes to the detail serializer: {"rpm_name":
  // "p", "name": "n"} is left as {"name": "n"}, and the package name never reaches the record.
  Value taken = host::entry_or(mapping, key, std::move(fallback));
  mapping.erase(key);
  return taken;
}

// The request's "agent", or this node's own agent as the setting names it now.
Value requested_agent(const host::Host& platform, const Value& data) {
  // Presence of the key decides, not its value: an "agent" that is null is returned as null, and
  // only a mapping without the key falls back to the setting. connector_detail_delete relies on
  // this when it hands over an agent it could not resolve.
  if (data.contains("agent")) return data["agent"];
  return setting(platform, "SELF_ID");
}

// Looks up by name, version and agent together, so the same connector on another agent is a
// different record. Several matches are not an error: the first in the store's order is taken. No
// match gives nullopt, which save_connector_details turns into a new record.
std::optional<host::Connector> first_connector(const host::Host& platform, const Value& name,
                                               const Value& version, const Value& agent) {
  auto matching = platform.records->connectors_matching(name, version, agent);
  if (matching.empty()) return std::nullopt;
  return std::move(matching.front());
}

// Answers only the caller; the master is told nothing. Where it must hear of the refusal too,
// refusal_without_package is used.
Response refusal(const std::string& text) {
  return Response(message_body(text), HTTP_400_BAD_REQUEST);
}

// A request that names no package: there is no record to report from, so the master hears of
// the failure through the request's own name, version and agent before the caller is refused.
Response refusal_without_package(const ConnectorsModule& module, const std::string& command,
                                 const Value& name, const Value& version, const Value& agent,
                                 const std::string& message) {
  // The null first argument stands where other calls pass a connector id. Both callers run this
  // outside their try block, so an exception from the broadcast leaves the request method instead
  // of being logged there.
  module.brodacast_connector_operation_message(nullptr, command, "failed", name, version, agent,
                                               message);
  return refusal(message);
}

// Saves the request data onto the connector record (a new one when there is none) through the
// detail serializer, and returns the saved record.
host::Connector save_connector_details(const host::Host& platform,
                                       std::optional<host::Connector>& connector,
                                       const Value& data) {
  // The serializer gets a pointer into the caller's optional, which therefore has to outlive this
  // call. A null pointer selects the creation of a record.
  auto serializer = platform.serializers->connector_detail(connector ? &*connector : nullptr, data,
                                                           /*partial=*/true);
  // Invalid data must throw here, before save: the return value is not looked at, so without
  // raise_exception a rejected request would go on to be saved.
  serializer->is_valid(/*raise_exception=*/true);
  return serializer->save();
}

// The three items of the cluster decision; anything but three items is a failure.
Value cluster_decision(const host::Host& platform) {
  // The items are, in order, the default for is_rpm_command, the propagated flag and the cluster
  // command. Checking type and size here lets connector_detail_delete index 0 to 2 without further
  // tests; a two-item list, for instance, throws and ends that deletion as a failure.
  Value decision = platform.utils->check_broadcast_to_cluster();
  if (!decision.is_array()) {
    throw std::invalid_argument("the cluster decision is not a sequence but " +
                                std::string(decision.type_name()));
  }
  if (decision.size() != 3) {
    throw std::invalid_argument("the cluster decision has " + std::to_string(decision.size()) +
                                " items where 3 are expected");
  }
  return decision;
}

}  // namespace

// Answers in three ways: a 400 refusal for incomplete input, a message when the install is
// started, running or already done, and nullopt when something threw. Only the start of the
// install is reported here; its outcome comes from the routine.
std::optional<Response> SelfOperations::connector_install(
    Value& data, [[maybe_unused]] const host::HttpRequest* request) const {
  const host::Host& platform = module().host();
  // Only rpm_name is taken out of the request. rpm_full_name is merely read, so it is still in the
  // data that the serializer receives.
  const Value rpm_name = take_entry(data, "rpm_name", "");
  const Value rpm_full_name = host::entry_or(data, "rpm_full_name", "");
  const Value name = host::entry_or(data, "name");
  const Value version = host::entry_or(data, "version");
  const Value agent = requested_agent(platform, data);
  // Written back so that the record is saved under the same agent that the look-up below uses,
  // including when the request named none.
  data["agent"] = agent;

  // Either name is enough; the request is refused only when both are missing or empty.
  if (!host::truthy(rpm_name) && !host::truthy(rpm_full_name)) {
    return refusal_without_package(
        module(), "install", name, version, agent,
        "Invalid Input :: No connector rpm name or rpm_full_name was provided");
  }

  try {
    if (!host::truthy(name) || !host::truthy(version)) {
      return refusal("Invalid Input :: connector name or version was not provided.");
    }
    // Only "In-Progress" and "Completed" stop the install. A record with another status, say
    // "Failed", passes both tests and is reused: its status is overwritten and the routine runs
    // again on the same id.
    std::optional<host::Connector> connector = first_connector(platform, name, version, agent);
    if (connector && connector->status == "In-Progress") {
      const std::string message = host::format_numbered(
          "Connector you are trying to install is already in progress state Connector :: {0} v{1}",
          name, version);
      module().brodacast_connector_operation_message(connector->id, "install", "in-progress");
      return Response(message_body(message));
    }
    if (connector && connector->status == "Completed") {
      const std::string message = host::format_numbered(
          "Connector you are trying to install is already installed Connector :: {0} v{1}", name,
          version);
      // Nothing is installed in this case, yet the master is sent an outcome, so a repeated
      // request still gets its acknowledgement.
      module().brodacast_connector_operation_message(connector->id, "install", "Success");
      return Response(message_body(message));
    }

    // Saved before the routine starts, so that the routine finds the record in this state and a
    // second request meanwhile is refused as an install under way.
    data["status"] = "In-Progress";
    const host::Connector saved = save_connector_details(platform, connector, data);
    // The routine is given the id of the saved record, not of the one looked up, because a first
    // install has no id until the save.
    start_package_routine(platform, "connector-install", package_text(rpm_name), saved.id,
                          "install", package_text(rpm_full_name), kInstallFailureLine);
    return Response(
        message_body(host::format_numbered("Installing connector {0} version {1}", name, version)));
  } catch (const std::exception& error) {
    platform.logger->error(host::format_numbered(kInstallFailureLine, error.what()));
    return std::nullopt;
  }
}

// Marks the record as being uninstalled and starts the package removal; it deletes neither record
// nor folder itself. It serves removal requests and also the handover from
// connector_detail_delete, which builds the same kind of mapping.
std::optional<Response> SelfOperations::connector_delete(Value& data) const {
  const host::Host& platform = module().host();
  const Value rpm_name = take_entry(data, "rpm_name", nullptr);
  const Value name = host::entry_or(data, "name");
  const Value version = host::entry_or(data, "version");
  // Used for the look-up and the acknowledgement only: the serializer sees no default agent.
  const Value agent = requested_agent(platform, data);

  if (!host::truthy(rpm_name)) {
    return refusal_without_package(module(), "remove", name, version, agent,
                                   "Invalid Input :: No connector rpm name was provided");
  }

  try {
    if (!host::truthy(name) || !host::truthy(version)) {
      return refusal("Invalid Input :: connector name or version was not provided.");
    }
    // A truthy value that is not text, such as the number 7, gets past the test above. It is
    // stopped here because get_ref below needs a string; the catch then logs it and returns
    // nullopt.
    if (!rpm_name.is_string()) {
      throw std::invalid_argument("the rpm name is not text but " +
                                  std::string(rpm_name.type_name()));
    }
    // A reference into rpm_name, valid because that local lives until the method returns.
    const std::string& package = rpm_name.get_ref<const std::string&>();
    // The marker may stand anywhere in the name: "tarvo-connector-foo-1.0" passes, "other-package"
    // is refused. The test comes before the save, so a refused request leaves the record's status
    // untouched.
    if (package.find("tarvo-connector") == std::string::npos) {
      return refusal("Invalid Input :: rpm name provided was not for connector");
    }
    std::optional<host::Connector> connector = first_connector(platform, name, version, agent);
    // Set before the save and the start, so that the record already shows the removal when the
    // routine begins.
    data["status"] = remote_status_or_none(platform, "uninstall_in_progress");
    const host::Connector saved = save_connector_details(platform, connector, data);
    start_package_routine(platform, "connector-remove", package, saved.id, "remove", std::nullopt,
                          kRemovalFailureLine);
    return Response(message_body(
        host::format_numbered("Uninstalling connector {0} version {1}", name, version)));
  } catch (const std::exception& error) {
    platform.logger->error(host::format_numbered(kRemovalFailureLine, error.what()));
    return std::nullopt;
  }
}

// Saves the new details and, if the active flag changes, first offers the request to the primary
// and afterwards runs the connector's status hook. Success and failure are both acknowledged to
// the agent resolved at the top; a forwarded request returns without an acknowledgement from here.
Response SelfOperations::connector_detail_update(Value& data, host::Connector& instance,
                                                 const host::HttpRequest* request,
                                                 bool partial) const {
  const host::Host& platform = module().host();
  // Read before anything is guarded: without it there is nobody to acknowledge to.
  const std::optional<host::Agent> agent = platform.records->resolve_agent(instance.agent);
  try {
    // Copied before the save, because the serializer works on this instance and the hook later
    // needs the earlier value.
    const Value old_active = instance.active;
    // A request without "active" takes the old value, so it counts as no change and neither
    // forwarding nor the hook happens. With old true and a requested false, both are considered.
    const Value new_active = host::entry_or(data, "active", old_active);
    const Value ingestion_modes = ingestion_modes_of(instance);
    const bool active_changes = old_active != new_active;
    if (active_changes) {
      // Must precede the save: when the primary answers, its response is returned and nothing is
      // written here. The lambda hands back the modes read above instead of reading them again.
      auto forwarded = forward_to_primary(
          platform, ModesRead::after_lw_agent_test, [&] { return ingestion_modes; }, request, "PUT",
          &data);
      if (forwarded) return std::move(*forwarded);
    }

    auto serializer = platform.serializers->connector_detail(&instance, data, partial);
    serializer->is_valid(/*raise_exception=*/true);
    serializer->save();

    // Runs after the save, with the configurations fetched at this point and the two flag values
    // captured before it.
    if (active_changes) {
      const Value configurations = hook_configurations(platform, instance);
      platform.utils->on_active_status_update(instance.name, instance.version, old_active,
                                              new_active, configurations);
    }

    // One mapping is both the acknowledgement and the answer.
    Value result = serializer->data();
    // Replaces any "status" the serializer put into the data: the reader of this mapping sees the
    // outcome of the update, not the status field of the connector.
    set_entry(result, "status",
              status_record(
                  remote_status_value(platform, "finished"),
                  host::format_numbered("Connector {0} version {1} has been updated successfully",
                                        instance.name, instance.version)));
    // Has to come before both the broadcast and the response, since they share this mapping.
    platform.utils->omit_password(result);
    platform.utils->broadcast_message(result, constant_text(platform, "update_connector_ack"),
                                      kInstructionMethod, "PUT", agent);
    return Response(std::move(result));
  } catch (const std::exception& error) {
    // The cause goes to the log and into the acknowledgement; the caller gets only the fixed text
    // below.
    const std::string text = host::format_numbered(
        "Error occurred while updating the connector ERROR :: {0}", error.what());
    platform.logger->exception(text);
    set_entry(data, "status", status_record(remote_status_value(platform, "failed"), text));
    platform.utils->broadcast_message(data, constant_text(platform, "update_connector_ack"),
                                      kInstructionMethod, "PUT", agent);
    return refusal("Error occurred while updating the connector, please check the logs");
  }
}

// Chooses between three paths: handing over to connector_delete, removing only this node's copy
// for a propagated deletion, or the full deletion with acknowledgement. The cluster decision, the
// LW_AGENT setting and the remove flag select the path, and the tests must stay in this order
// because each later one assumes the earlier did not return.
std::optional<Response> SelfOperations::connector_detail_delete(
    host::Connector& instance, const Value& remove_rpm, const DetailDeleteOptions& kwargs) const {
  const host::Host& platform = module().host();
  Value broadcast_data = Value::object();
  // Stays empty when the agent cannot be read: the failure is then acknowledged without a
  // target rather than not at all, since the master waits for it.
  std::optional<host::Agent> agent;
  try {
    // Filled before the agent is resolved, so that a failure there is still acknowledged with the
    // connector's name and version.
    broadcast_data["name"] = instance.name;
    broadcast_data["version"] = instance.version;
    agent = platform.records->resolve_agent(instance.agent);
    broadcast_data["agent"] = agent ? Value(agent->agent_id) : Value(nullptr);

    const std::string rpm_name = connector_package_name(instance.name, instance.version);
    const Value remove = module().get_remove_rpm(remove_rpm, rpm_name);

    // An absent option counts as false, so a system connector is deleted only on an explicit
    // truthy system_delete. The refusal below returns without broadcasting an acknowledgement.
    const bool system_delete = kwargs.system_delete && host::truthy(*kwargs.system_delete);
    if (instance.system && !system_delete) {
      return refusal(
          host::format_percent("Reserved connector '%s' cannot be deleted.", instance.name));
    }

    const Value decision = cluster_decision(platform);
    // A given option wins even when it is false: with false from the caller and true in
    // decision[0] the result is false. The cluster's item counts only when the option is absent.
    const Value is_rpm_command = kwargs.is_rpm_command ? *kwargs.is_rpm_command : decision[0];
    // This and the next are references into decision, which must therefore stay alive and
    // unchanged until the end of the block.
    const Value& propagated = decision[1];
    const Value& cluster_command = decision[2];
    platform.logger->info(
        host::format_percent("is_rpm_command %s, propagated: %s, cluster_command %s",
                             is_rpm_command, propagated, cluster_command));

    // Here the removal of the package takes over: connector_delete answers, and the hook, the
    // folder and the record are left alone by this call. For example, LW_AGENT false,
    // is_rpm_command false and remove true hand over; changing any one of them continues below.
    if (!host::truthy(setting(platform, "LW_AGENT")) && !host::truthy(is_rpm_command) &&
        host::truthy(remove)) {
      Value handover = Value::object();
      handover["name"] = instance.name;
      handover["version"] = instance.version;
      handover["rpm_name"] = rpm_name;
      // May be null. As the key is present, connector_delete then looks up a null agent and does
      // not substitute this node's own.
      handover["agent"] = broadcast_data["agent"];
      return connector_delete(handover);
    }

    // Runs while the record and its configurations still exist, as the hook is given them. Its
    // failure does not stop the deletion.
    run_delete_hook(platform, instance);

    if (host::truthy(propagated)) {
      // The node that started the deletion owns the record, the platform's side and the
      // acknowledgement; here only this node's copy of the connector goes.
      remove_connector_folder(platform, instance);
      // With these two conditions met, LW_AGENT must have been set, otherwise the handover above
      // would already have returned.
      if (!host::truthy(is_rpm_command) && host::truthy(remove)) {
        start_package_removal(module(), instance);
      }
      return std::nullopt;
    }

    if (!host::truthy(setting(platform, "LW_AGENT")))
      remove_playbook_collections(platform, instance);
    // Needs the operations that refer to the connector's id, so it comes before the record is
    // deleted.
    remove_from_annotations(platform, instance);
    remove_connector_folder(platform, instance);
    // Only the stored record goes; the instance in memory still supplies the metadata, name and
    // version used below.
    platform.records->delete_connector(instance.id);
    // On this path the record's own metadata decides, not the remove flag. Metadata without
    // "rpm_installed" counts as not installed, and no package removal is started.
    if (host::truthy(host::entry_or(instance.metadata, "rpm_installed", false)) &&
        !host::truthy(is_rpm_command)) {
      start_package_removal(module(), instance);
    }
    // Unlike the steps for collections and annotations, publishing absorbs no failure: its
    // ConnectorError goes to the catch, and the failure acknowledgement is sent in place of the
    // finished one.
    if (!host::truthy(setting(platform, "LW_AGENT")) && host::truthy(cluster_command)) {
      publish_cluster_command(platform, cluster_command);
    }

    broadcast_data["_status"] = true;
    broadcast_data["status"] =
        status_record(remote_status_value(platform, "finished"), "connector delete successful");
    platform.utils->broadcast_message(broadcast_data,
                                      constant_text(platform, "uninstall_connector_ack"),
                                      kInstructionMethod, "GET", agent);
    return Response::without_body(HTTP_204_NO_CONTENT);
  } catch (const std::exception& error) {
    platform.logger->exception("Destroy:");
    // Overwrites whatever outcome was already entered, while name, version and any agent id filled
    // so far remain. The acknowledgement carries a fixed text; the error's own text goes to the
    // caller.
    broadcast_data["_status"] = false;
    broadcast_data["status"] = status_record("failure", "connector delete failed");
    platform.utils->broadcast_message(broadcast_data,
                                      constant_text(platform, "uninstall_connector_ack"),
                                      kInstructionMethod, "GET", agent);
    return refusal(error.what());
  }
}

}  // namespace integrations::connectors
