// Steps shared by the remote operations: creating the request record of a request sent to an
// agent and turning that record into the message's payload.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/serializers.hpp"
#include "integrations/connectors/host/value.hpp"

#include <memory>

namespace integrations::connectors {

// The pending state of an execute-action request. It is written as it stands, not through
// REMOTE_STATUS, because the agents' answers are matched against this very text.
inline constexpr const char* kRequestInProgress = "in-progress";

// Creates one ExecuteAction request from `data` alone: validated (a refusal raises
// ValidationError before anything is saved), then saved. The serializer is handed back so that
// each reading of its data is a fresh mapping of the saved record.
inline std::unique_ptr<host::ExecuteActionSerializer> save_execute_action_request(
    const host::Host& host, host::Value data) {
  auto serializer = host.serializers->execute_action(std::move(data));
  serializer->is_valid(/*raise_exception=*/true);
  serializer->save();
  return serializer;
}

// The agent answers by the request record's id, so the payload carries it as "request_id".
inline void add_request_id(host::Value& payload) { payload["request_id"] = payload.at("id"); }

// The payload of a request about one connector: the saved record's data with the connector's
// name, version and the record's id added.
inline host::Value connector_request_payload(host::ExecuteActionSerializer& serializer,
                                             const host::Connector& connector) {
  host::Value payload = serializer.data();
  payload["connector_name"] = connector.name;
  payload["connector_version"] = connector.version;
  add_request_id(payload);
  return payload;
}

}  // namespace integrations::connectors
