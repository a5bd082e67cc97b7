// The recording connector utilities and connector code: each method records itself and forwards.
#include "integrations/test_host/recording_utils.hpp"

namespace integrations::test_host {

namespace host = connectors::host;
using Code = host::ConnectorCode;
using Utils = host::ConnectorUtils;

// Sits between the calling code and both the connector utilities and a connector's own code,
// logging calls to either on the way. The calls are plain forwards under a hand-written name,
// except `get_connector_instance`, which also wraps the object it receives. That step links the
// two classes: hooks called on the returned object land in the same log as the utility calls, in
// the order they happen. Several methods hand back their outcome by changing a Value argument, so
// those parameters must stay non-const references.
void RecordingConnectorCode::on_add_config(const Value& config, const Value& active) {
  forward("on_add_config", &Code::on_add_config, config, active);
}
// Old and new configuration have the same type; if they were swapped, the code would still compile
// and the connector would see the change backwards.
void RecordingConnectorCode::on_update_config(const Value& old_config, const Value& new_config,
                                              const Value& active) {
  forward("on_update_config", &Code::on_update_config, old_config, new_config, active);
}
void RecordingConnectorCode::on_delete_config(const Value& config) {
  forward("on_delete_config", &Code::on_delete_config, config);
}
Value RecordingConnectorCode::verify_health(const Value& config, const Value& active) {
  return forward("verify_health", &Code::verify_health, config, active);
}

void RecordingUtils::broadcast_message(const Value& payload, const std::string& name,
                                       const std::string& method,
                                       const std::optional<std::string>& verb,
                                       const std::optional<host::Agent>& target) {
  forward("broadcast_message", &Utils::broadcast_message, payload, name, method, verb, target);
}
// Nothing is returned: the outcome is whatever the wrapped utility leaves in `mapping`.
void RecordingUtils::omit_password(Value& mapping) {
  forward("omit_password", &Utils::omit_password, mapping);
}
// Returns a Value and not a bool, so an answer that is neither true nor false also reaches the
// caller as it is.
Value RecordingUtils::is_active_primary() {
  return forward("is_active_primary", &Utils::is_active_primary);
}
Value RecordingUtils::get_response_primary(const Value& primary_node_id, const Value& request_uri,
                                           const std::optional<std::string>& verb,
                                           const std::optional<std::string>& body) {
  return forward("get_response_primary", &Utils::get_response_primary, primary_node_id, request_uri,
                 verb, body);
}
void RecordingUtils::validate_config(const Value& config, const Value& schema) {
  forward("validate_config", &Utils::validate_config, config, schema);
}
std::shared_ptr<host::ConnectorCode> RecordingUtils::get_connector_instance(
    const std::string& name, const std::string& version, const host::Connector& connector) {
  // `forward` logs the request and yields the bare connector code; at this point none of its hooks
  // are recorded yet.
  auto code =
      forward("get_connector_instance", &Utils::get_connector_instance, name, version, connector);
  // Null is handed back so the caller can still test for it; a wrapper around null would look like
  // a usable object until its first hook was called.
  if (code == nullptr) return code;
  // A new wrapper is made on each call, so two requests for the same connector give different
  // pointers even if the utilities return one shared object. Do not compare them by address. The
  // wrapper shares ownership, which keeps the connector code alive.
  return std::make_shared<RecordingConnectorCode>(std::move(code), log());
}
void RecordingUtils::update_pwd_field(Value& new_config, const Value& stored_config,
                                      const Value& schema) {
  forward("update_pwd_field", &Utils::update_pwd_field, new_config, stored_config, schema);
}
// Here the configuration comes first and is the argument that may change.
void RecordingUtils::decrypt_password(Value& config, const Value& schema) {
  forward("decrypt_password", &Utils::decrypt_password, config, schema);
}
// The order is the reverse of decrypt_password: schema first, then the configuration to be
// changed. Both are Values, so mixing them up can compile and let the schema be modified instead.
void RecordingUtils::encrypt_password(const Value& schema, Value& config) {
  forward("encrypt_password", &Utils::encrypt_password, schema, config);
}
Value RecordingUtils::get_configuration(const host::GetConfigurationArgs& args) {
  return forward("get_configuration", &Utils::get_configuration, args);
}
// Old and new active values sit side by side with the same type; keep their order in the call
// below.
void RecordingUtils::on_active_status_update(const std::string& name, const std::string& version,
                                             const Value& old_active, const Value& new_active,
                                             const Value& configurations) {
  forward("on_active_status_update", &Utils::on_active_status_update, name, version, old_active,
          new_active, configurations);
}
Value RecordingUtils::check_broadcast_to_cluster() {
  return forward("check_broadcast_to_cluster", &Utils::check_broadcast_to_cluster);
}
void RecordingUtils::on_connector_delete(const std::string& name, const std::string& version,
                                         const Value& configurations) {
  forward("on_connector_delete", &Utils::on_connector_delete, name, version, configurations);
}
std::string RecordingUtils::get_connector_path(const std::string& name,
                                               const std::string& version) {
  return forward("get_connector_path", &Utils::get_connector_path, name, version);
}
// `raise_exception` is only passed along. Whether a failure throws or gives an empty optional is
// up to the wrapped utilities, and an exception is not caught here.
std::optional<host::Connector> RecordingUtils::insert_connector(const Value& info,
                                                                const Value& config,
                                                                bool raise_exception) {
  return forward("insert_connector", &Utils::insert_connector, info, config, raise_exception);
}

}  // namespace integrations::test_host
