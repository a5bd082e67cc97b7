// Steps that the configuration create, update and delete on this node share: handing a request
// to the active primary, reaching the request's own configuration, telling failures apart,
// acknowledging and answering a failure, and building the copies that the connector's code
// receives.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/http.hpp"
#include "integrations/connectors/host/message_text.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"
#include "integrations/connectors/host/value_depth.hpp"
#include "integrations/connectors/internal/host_access.hpp"
#include "integrations/connectors/internal/primary_forwarding.hpp"
#include "integrations/connectors/node_messages.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace integrations::connectors::configuration_steps {

// What stands in a failure acknowledgement for a configuration value that must not be sent.
inline constexpr const char* kMaskedValue = "******";

// The forwarding rule as the create and the update apply it: the connector's ingestion modes are
// read before the cluster is asked, and the request data, as received, is the body.
inline std::optional<host::Response> forward_request_data(const host::Host& platform,
                                                          const host::Connector& connector,
                                                          const host::HttpRequest* request,
                                                          const std::string& verb,
                                                          const Value& data) {
  return forward_to_primary(
      platform, ModesRead::after_lw_agent_test, [&] { return ingestion_modes_of(connector); },
      request, verb, &data);
}

// The configuration a create or an update works on: the request's own "config", changed in place
// so that the caller sees its encryption, or a new empty mapping that is not added to the request.
// It is looked up at each use, because adding keys to the request may move its entries.
class RequestConfig {
 public:
  explicit RequestConfig(Value& data) : data_(data), in_request_(data.contains("config")) {}
  Value& operator()() { return in_request_ ? data_["config"] : fallback_; }

 private:
  Value& data_;
  bool in_request_;
  Value fallback_ = Value::object();
};

// The text of a create's or an update's failure, logged as its kind asks. Call it only while an
// error is being handled: it tells the kinds apart by raising that error again. A failure here
// reaches the caller.
inline std::string logged_failure_text(const host::Host& platform, const Value& data,
                                       const std::optional<host::Connector>& connector) {
  std::string error_message;
  try {
    throw;
  } catch (const host::Connector::DoesNotExist&) {
    error_message = host::format_numbered(constant_text(platform, "qv_integration_6"),
                                          host::entry_or(data, "connector"));
    platform.logger->error(error_message);
  } catch (const host::ConnectorError& error) {
    error_message = error.what();
    platform.logger->error(error_message);
  } catch (const std::exception& error) {
    const Value name = host::value_or_none(connector, &host::Connector::name);
    const Value version = host::value_or_none(connector, &host::Connector::version);
    // Before the connector is known there is no name or version to give; the text then says
    // "None" for both.
    error_message =
        host::format_numbered(constant_text(platform, "qv_integration_7"), name, version);
    platform.logger->error(host::format_numbered("{0} ERROR:: {1}", error_message, error.what()));
  }
  return error_message;
}

// Marks `payload` as failed with `error_message`, sends it and answers the caller with HTTP 400.
// Nothing here is guarded: a failure while reporting a failure reaches the caller.
inline host::Response acknowledge_failure(const host::Host& platform, Value& payload,
                                          const std::string& error_message, RequestKind kind,
                                          const std::optional<host::Agent>& target) {
  payload["status"] = failed_status(platform, error_message);
  send_acknowledgement(platform, payload, kind, target);
  return refusal(error_message);
}

// What a create that failed knows of the request's configuration, which decides how much of it
// its failure acknowledgement may carry.
struct CreateProgress {
  const Value* schema = nullptr;  // the connector's schema; null while the connector is unknown
  bool validated = false;         // the configuration passed validation
  bool encrypted = false;         // its password fields are encrypted
};

namespace detail {

// The request's configuration as a create's failure acknowledgement carries it. Without a schema
// the password fields are unknown, so every value goes, and so does a configuration that is not a
// mapping. A configuration that validation did not accept may be nested deeper than can be copied,
// so its mappings and lists go. Passwords not yet encrypted are encrypted here (masked when that
// fails too): no clear password crosses the bus.
inline Value acknowledged_config(const host::Host& platform, const Value& config,
                                 const CreateProgress& progress) {
  const bool unknown_fields = progress.schema == nullptr;
  if (!config.is_object()) {
    if (unknown_fields || (!progress.validated && config.is_structured())) return kMaskedValue;
    return config;
  }
  Value copy = Value::object();
  for (auto entry = config.begin(); entry != config.end(); ++entry) {
    const bool masked = unknown_fields || (!progress.validated && entry->is_structured());
    copy[entry.key()] = masked ? Value(kMaskedValue) : *entry;
  }
  if (unknown_fields || progress.encrypted) return copy;
  try {
    platform.utils->encrypt_password(*progress.schema, copy);
  } catch (const std::exception&) {
    Value masked =
        Value::object({{"config", std::move(copy)}, {"config_schema", *progress.schema}});
    platform.utils->omit_password(masked);
    copy = std::move(masked["config"]);
  }
  return copy;
}

}  // namespace detail

// Encrypts, as the create would have, the passwords of the request's configuration when the
// create failed before it did; whether they are encrypted now. A configuration nested too deep to
// copy, or whose encryption fails again, is left as the caller gave it, for its acknowledgement
// to conceal.
inline bool encrypt_request_passwords(const host::Host& platform, Value& data,
                                      const Value& schema) {
  auto config = data.find("config");
  if (config == data.end() || !config->is_object() ||
      host::nested_deeper_than(*config, host::max_configuration_depth)) {
    return false;
  }
  try {
    Value encrypted = *config;
    platform.utils->encrypt_password(schema, encrypted);
    *config = std::move(encrypted);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The payload of a create's failure acknowledgement: a copy of the request data, so that the
// caller's own mapping keeps its values, with the configuration as detail::acknowledged_config
// gives it. Any other entry nested too deep to copy is masked whole.
inline Value failure_payload(const host::Host& platform, const Value& data,
                             const CreateProgress& progress) {
  Value payload = Value::object();
  for (auto entry = data.begin(); entry != data.end(); ++entry) {
    if (entry.key() == "config") {
      payload["config"] = detail::acknowledged_config(platform, *entry, progress);
    } else if (host::nested_deeper_than(*entry, host::max_configuration_depth)) {
      payload[entry.key()] = kMaskedValue;
    } else {
      payload[entry.key()] = *entry;
    }
  }
  return payload;
}

// The configuration as the connector's code sees it: `values` (already a copy) with the
// configuration's identity set over any configuration value under the same keys.
inline Value with_identity(Value values, const Value& config_id, const Value& name) {
  host::make_room(values, 2);
  values["config_id"] = config_id;
  values["name"] = name;
  return values;
}

// A stored configuration decrypted for the connector's code. Works on a deep copy so that the
// record's own mapping, which acknowledgements carry, keeps its encrypted values.
inline Value decrypted_copy(const host::Host& platform, const Value& stored, const Value& schema,
                            const Value& config_id, const Value& name) {
  Value copy = stored;
  platform.utils->decrypt_password(copy, schema);
  return with_identity(std::move(copy), config_id, name);
}

}  // namespace integrations::connectors::configuration_steps
