// The vocabulary of the messages between the master and its agents: the StatusRecord that every
// acknowledgement carries, and the sends of a request and of its acknowledgement, which take the
// request's name, its acknowledgement's name, verb and receiving method from its row of the
// message table (host/node_message_table.hpp). Senders on both sides go through here, so no send
// site names a message or a verb of its own, and the two ends of a message never drift apart.
#pragma once

#include "integrations/connectors/host/host.hpp"
#include "integrations/connectors/host/node_message_table.hpp"
#include "integrations/connectors/host/records.hpp"
#include "integrations/connectors/host/value.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace integrations::connectors {

// The verbs messages carry, as the table names them; the forwarding to a primary node sends
// them too.
namespace verb = host::verb;

// The state with which a connector delete on a node reports its failure: a literal text, not a
// REMOTE_STATUS value, so the master applies it by this name.
inline constexpr const char* kDeleteFailureState = "failure";

// {"status": state, "message": message}, in that order.
inline host::Value status_record(host::Value state, host::Value message) {
  host::Value record = host::Value::object();
  record["status"] = std::move(state);
  record["message"] = std::move(message);
  return record;
}

// {"status": state} alone: the pending states that are written without a message.
inline host::Value status_only(host::Value state) {
  host::Value record = host::Value::object();
  record["status"] = std::move(state);
  return record;
}

// The StatusRecord of an operation that finished, or failed, on this node: the REMOTE_STATUS
// state "finished" or "failed", read when called, with `message`. A REMOTE_STATUS without that
// state raises MissingNameError.
host::Value finished_status(const host::Host& platform, host::Value message);
host::Value failed_status(const host::Host& platform, host::Value message);

using host::RequestKind;

// One BroadcastMessage: `payload` under the name the host's constant `name_constant` gives, to
// `method`, with `verb` (or none) and the target agent (or none). The payload is copied when
// sent, so a later change of the caller's mapping does not reach the message; a caller that no
// longer needs its payload moves it in, and the message takes it over uncopied.
void send_message(const host::Host& platform, host::Value payload, std::string_view name_constant,
                  std::string_view method, const std::optional<std::string_view>& verb,
                  const std::optional<host::Agent>& target);

// The request of `kind` to `target` (a target of none is still sent; the bus decides what becomes
// of it).
void send_request(const host::Host& platform, host::Value payload, RequestKind kind,
                  const std::optional<host::Agent>& target);

// The acknowledgement of a request of `kind`, with the request's verb.
void send_acknowledgement(const host::Host& platform, host::Value payload, RequestKind kind,
                          const std::optional<host::Agent>& target);

// The acknowledgement of a request of `kind` with a verb of its own: the reports of a connector's
// removal carry the verb of the operation that removed it, not the request's.
void send_acknowledgement(const host::Host& platform, host::Value payload, RequestKind kind,
                          std::string_view verb, const std::optional<host::Agent>& target);

// The host constant naming the acknowledgement of `kind` ("configure_connector_ack", ...).
constexpr std::string_view acknowledgement_of(RequestKind kind) {
  return host::node_message(kind).acknowledgement;
}

// The host's name of the request of `kind`, read when called, as a request record's "action".
host::Value request_name(const host::Host& platform, RequestKind kind);

}  // namespace integrations::connectors
