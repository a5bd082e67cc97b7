// The embedded host's connector utilities: bus sends, password handling through the schema
// functions, connector code, configurations, connector folders and connector records.
#include "integrations/embedded_host/embedded_connector_utils.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/config_schema.hpp"
#include "integrations/embedded_host/connector_insertion.hpp"
#include "integrations/embedded_host/payload_bytes.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace integrations::embedded_host {

namespace {

namespace host = connectors::host;

// Carries out each utility call by handing it to one collaborator: the bus, the schema functions,
// the code registry, the platform decisions, the settings or the record store. The work done here
// is shaping what goes in and out: message fields, configuration views and folder paths. The
// password calls and decrypting reads share one cipher, built under a mutex on first use, so calls
// that need no cipher also work without a password key. Folder paths are checked twice, first by
// their parts and then as a joined result.
constexpr const char* kDefaultConfigRequest = "get_default_config";

// Shared by the check of the parts and the check of the joined path, so both refusals read the
// same.
[[noreturn]] void outside_root() {
  throw host::ConnectorError("connector name or version would lead outside the connectors root");
}

// A name or version becomes part of one folder name; nothing in it may climb out of the root
// or into a sub-folder.
void check_folder_part(const std::string& part, bool may_be_empty) {
  // The search for ".." covers the whole text, so a version like "1..2" is refused too.
  // is_absolute() adds forms that need no "/", such as a Windows drive path.
  if ((part.empty() && !may_be_empty) || part == "." || part.find("..") != std::string::npos ||
      part.find('/') != std::string::npos || part.find('\0') != std::string::npos ||
      std::filesystem::path(part).is_absolute()) {
    outside_root();
  }
}

std::filesystem::path connectors_root(const FileSettings& settings) {
  const Value setting = settings.get("CONNECTORS_ROOT");
  // The type test must come first, as the text can only be read from a string value.
  if (!setting.is_string() || setting.get<std::string>().empty()) {
    throw host::ConnectorError("CONNECTORS_ROOT must name the folder that holds the connectors");
  }
  auto root = std::filesystem::path(setting.get<std::string>()).lexically_normal();
  // Normalizing keeps a trailing separator, which shows as a missing filename:
  // "/srv/x/../connectors/" becomes "/srv/connectors/" and then "/srv/connectors". The second
  // condition leaves a bare "/" as it is.
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  return root;
}

// Takes the configuration's own mapping: the records were read for this view alone.
// With `passwords` (the schema's password fields), decrypted under `cipher`.
Value configuration_view(host::Configuration& configuration,
                         const std::vector<std::string>* passwords, const PasswordCipher* cipher) {
  Value config = std::move(configuration.config);
  if (passwords != nullptr) decrypt_passwords(config, *passwords, *cipher);
  host::make_room(config, 2);
  config["config_id"] = configuration.config_id;
  config["name"] = configuration.name;
  return config;
}

}  // namespace

// Keeps references and reads no setting, so a missing password key does not fail construction but
// the first call that needs the cipher.
EmbeddedConnectorUtils::EmbeddedConnectorUtils(SqliteRecordStore& records, FileSettings& settings,
                                               InProcessBus& bus, ConnectorRegistry& registry)
    : records_(records), settings_(settings), bus_(bus), registry_(registry) {}

// This and the next two setters change only decisions_, which the matching queries below read.
void EmbeddedConnectorUtils::set_active_primary(Value answer) {
  decisions_.set_active_primary(std::move(answer));
}

void EmbeddedConnectorUtils::set_primary_answer(Value answer) {
  decisions_.set_primary_answer(std::move(answer));
}

void EmbeddedConnectorUtils::set_cluster_decision(Value answer) {
  decisions_.set_cluster_decision(std::move(answer));
}

const PasswordCipher& EmbeddedConnectorUtils::cipher() {
  if (const PasswordCipher* built = built_cipher_.load(std::memory_order_acquire)) return *built;
  std::lock_guard lock(cipher_mutex_);
  if (!cipher_) cipher_.emplace(PasswordCipher::from_settings(settings_));
  built_cipher_.store(&*cipher_, std::memory_order_release);
  return *cipher_;
}

void EmbeddedConnectorUtils::broadcast_message(const Value& payload, const std::string& name,
                                               const std::string& method,
                                               const std::optional<std::string>& verb,
                                               const std::optional<host::Agent>& target) {
  broadcast_message_moved(Value(payload), name, method, verb, target);
}

void EmbeddedConnectorUtils::broadcast_message_moved(Value&& payload, const std::string& name,
                                                     const std::string& method,
                                                     const std::optional<std::string>& verb,
                                                     const std::optional<host::Agent>& target) {
  Value fields = host::mapping_with_room(5);
  replace_bytes_with_base64(payload);
  fields["payload"] = std::move(payload);
  fields["name"] = name;
  fields["method"] = method;
  fields["verb"] = verb ? Value(*verb) : Value(nullptr);
  fields["target"] = target ? Value(target->agent_id) : Value(nullptr);
  bus_.publish(BusMessage{"broadcast", std::move(fields)});
}

void EmbeddedConnectorUtils::omit_password(Value& mapping) {
  // The qualifier is required: inside the class the bare name finds the member first, and this
  // would call itself without end. The same applies to the other forwarding password calls.
  embedded_host::omit_password(mapping);
}

// SELF_ID is read at each call, unlike the password key, which is read once and kept in the
// cipher.
Value EmbeddedConnectorUtils::is_active_primary() {
  return decisions_.active_primary(settings_.get("SELF_ID"));
}

// The request arguments are ignored and nothing is sent; the answer comes from decisions_ alone.
Value EmbeddedConnectorUtils::get_response_primary(const Value&, const Value&,
                                                   const std::optional<std::string>&,
                                                   const std::optional<std::string>&) {
  return decisions_.primary_answer();
}

void EmbeddedConnectorUtils::validate_config(const Value& config, const Value& schema) {
  embedded_host::validate_config(config, schema);
}

// The record is not consulted, only name and version. The result is never null, and shared
// ownership keeps the code alive for its user even if it is replaced in the registry meanwhile.
std::shared_ptr<host::ConnectorCode> EmbeddedConnectorUtils::get_connector_instance(
    const std::string& name, const std::string& version, const host::Connector&) {
  return registry_.find(name, version);
}

// cipher() is evaluated before the schema function runs, so a key that cannot be loaded raises
// with new_config unchanged, even when the schema has no password field.
void EmbeddedConnectorUtils::update_pwd_field(Value& new_config, const Value& stored_config,
                                              const Value& schema) {
  embedded_host::update_pwd_field(new_config, stored_config, schema, cipher());
}

void EmbeddedConnectorUtils::decrypt_password(Value& config, const Value& schema) {
  embedded_host::decrypt_password(config, schema, cipher());
}

// The schema comes first here but second in decrypt_password. Both are Values, so swapping two
// non-const arguments still compiles.
void EmbeddedConnectorUtils::encrypt_password(const Value& schema, Value& config) {
  embedded_host::encrypt_password(schema, config, cipher());
}

Value EmbeddedConnectorUtils::get_configuration(const host::GetConfigurationArgs& args) {
  auto configurations = records_.configurations_of_connector(args.conn_id);
  const PasswordCipher* used_cipher = args.decrypt ? &cipher() : nullptr;
  // Read from the schema once, at the first configuration decrypted: a connector without
  // configurations never reads it.
  std::optional<std::vector<std::string>> passwords;
  auto view = [&](host::Configuration& configuration) {
    if (args.decrypt && !passwords) passwords = password_field_names(args.config_schema);
    return configuration_view(configuration, passwords ? &*passwords : nullptr, used_cipher);
  };

  if (args.config_id) {
    const Value& wanted = *args.config_id;
    const bool wants_default = wanted == kDefaultConfigRequest;
    for (auto& configuration : configurations) {
      if (wants_default ? configuration.is_default : Value(configuration.config_id) == wanted) {
        return view(configuration);
      }
    }
    throw host::ConnectorError(
        wants_default ? "connector " + host::text_of(args.conn_id) + " has no default configuration"
                      : "connector " + host::text_of(args.conn_id) + " has no configuration " +
                            host::text_of(wanted));
  }

  if (args.convert_to_dict.value_or(false)) {
    Value by_id = Value::object();
    host::make_room(by_id, configurations.size());
    for (auto& configuration : configurations) by_id[configuration.config_id] = view(configuration);
    return by_id;
  }
  Value list = Value::array();
  for (auto& configuration : configurations) list.push_back(view(configuration));
  return list;
}

void EmbeddedConnectorUtils::on_active_status_update(const std::string&, const std::string&,
                                                     const Value&, const Value&, const Value&) {}

Value EmbeddedConnectorUtils::check_broadcast_to_cluster() { return decisions_.cluster_decision(); }

void EmbeddedConnectorUtils::on_connector_delete(const std::string&, const std::string&,
                                                 const Value&) {}

// Works on the text of the path alone and neither creates the folder nor checks that it exists.
// With root "/srv/connectors", "demo" and "1.0" give "/srv/connectors/demo_1.0".
std::string EmbeddedConnectorUtils::get_connector_path(const std::string& name,
                                                       const std::string& version) {
  check_folder_part(name, false);
  check_folder_part(version, true);
  const auto root = connectors_root(settings_);
  const std::filesystem::path leaf = name + "_" + version;
  const auto folder = root / leaf;
  // Judges the joined path independently of the part checks: seen from the root it must be exactly
  // the one folder name, so a result that is deeper, higher or elsewhere is refused.
  if (folder.lexically_normal().lexically_relative(root) != leaf) outside_root();
  return folder.string();
}

// The cipher plays no part here: password values go to the store as received.
std::optional<host::Connector> EmbeddedConnectorUtils::insert_connector(const Value& info,
                                                                        const Value& config,
                                                                        bool raise_exception) {
  return insert_installed_connector(records_, info, config, raise_exception);
}

}  // namespace integrations::embedded_host
