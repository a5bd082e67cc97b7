// Sending DELETE and POST requests to the platform's REST address, with the key kept to it.
#include "integrations/embedded_host/http_rest_client.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/platform_address.hpp"

#include <httplib.h>

#include <string>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::ConnectorError;
using host::Value;

namespace {

// Shared by the two ways the address can be absent, a setting the host does not supply and one
// that is null or empty, so that both read the same to the operator.
constexpr const char* kNotConfigured =
    "the platform's REST address is not configured (setting PLATFORM_BASE_URL)";

// Turns the setting into a parsed address or throws ConnectorError. The checks run from absent, to
// wrong type, to unparsable, so each cause gets its own text.
PlatformAddress base_address(const host::Settings& settings) {
  Value base;
  try {
    base = settings.get("PLATFORM_BASE_URL");
  } catch (const host::MissingNameError&) {
    throw ConnectorError(kNotConfigured);
  }
  // The is_string() test must come first: get_ref throws a type error on a value that holds
  // anything but a string.
  if (base.is_null() || (base.is_string() && base.get_ref<const std::string&>().empty())) {
    throw ConnectorError(kNotConfigured);
  }
  if (!base.is_string()) {
    throw ConnectorError("the platform's REST address (setting PLATFORM_BASE_URL) is not text");
  }
  auto address = parse_platform_address(base.get<std::string>());
  if (!address) {
    throw ConnectorError(
        "the platform's REST address (setting PLATFORM_BASE_URL) is not an http or https "
        "address of a host, with an optional port and path");
  }
  return *address;
}

// The path to request on the base address's host.
std::string request_path(const PlatformAddress& base, const std::string& verb,
                         const std::string& target) {
  // An empty result means the target does not belong to the base address. Throwing here stops the
  // request before a client exists or the key is read.
  auto path = path_on(base, target);
  if (!path) {
    throw ConnectorError("refused to send " + verb + " " + target +
                         ": it is not on the platform's REST address");
  }
  return *path;
}

// Gives the common transport failures a fixed wording for the error text; the remaining ones fall
// back to the library's own name for the error.
std::string failure_of(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "cannot connect";
    case httplib::Error::ConnectionTimeout:
      return "the connection timed out";
    case httplib::Error::Read:
      return "cannot read the answer";
    case httplib::Error::Write:
      return "cannot send the request";
    case httplib::Error::SSLConnection:
      return "the TLS connection failed";
    case httplib::Error::SSLServerVerification:
      return "the server's certificate was not accepted";
    default:
      return "transport failure " + httplib::to_string(error);
  }
}

// Null becomes an empty key, which make_request takes as "send no Authorization header". A value
// of another type is refused without quoting it, since it may be a secret.
std::string key_text(const Value& key) {
  if (key.is_null()) return "";
  if (key.is_string()) return key.get<std::string>();
  throw ConnectorError("the key for the platform's REST interface is not text");
}

std::string appliance_key(const host::Settings& settings) {
  try {
    return key_text(settings.get("APPLIANCE_PUBLIC_KEY"));
  } catch (const host::MissingNameError&) {
    return "";
  }
}

// dump() throws when a string in the body is not valid UTF-8. The library's exception is replaced
// by a ConnectorError that leaves the body's content out.
std::string json_body(const std::string& verb, const Value& body) {
  try {
    return body.dump();
  } catch (const nlohmann::json::exception&) {
    throw ConnectorError("the body of the " + verb + " request cannot be written as JSON text");
  }
}

// The false argument turns parse exceptions off, so text that is not JSON comes back as a
// discarded value. For example, the body 42 gives a number, while OK is no JSON and gives the
// string "OK".
Value answer_of(const std::string& body) {
  if (body.empty()) return nullptr;
  Value parsed = Value::parse(body, nullptr, false);
  if (parsed.is_discarded()) return body;
  return parsed;
}

}  // namespace

HttpRestClient::HttpRestClient(const host::Settings& settings, HttpTimeouts timeouts)
    : settings_(settings), timeouts_(timeouts) {}

// Validates the verb and target, resolves the address, picks the key, sends, and then sorts the
// outcome into transport failure, HTTP failure or answer. What can be checked locally, the POST
// body included, fails before anything is sent.
Value HttpRestClient::make_request(const Value& target, const std::string& verb,
                                   const Value& argument) {
  if (verb != "DELETE" && verb != "POST") {
    throw ConnectorError("the platform's REST client does not send " + verb + " requests");
  }
  if (target.is_null() || (target.is_string() && target.get_ref<const std::string&>().empty())) {
    throw ConnectorError("no target was given for the " + verb + " request");
  }
  if (!target.is_string()) {
    throw ConnectorError("the target of the " + verb + " request is not text: " + target.dump());
  }
  const std::string& target_text = target.get_ref<const std::string&>();
  // Read once per call, so the path check and the connection below use the same address even if
  // the setting changes in between.
  const PlatformAddress base = base_address(settings_);
  const std::string path = request_path(base, verb, target_text);

  // The argument has a different role for each verb: for DELETE it is the key, for POST it is the
  // body and the key comes from the settings.
  const std::string key = verb == "DELETE" ? key_text(argument) : appliance_key(settings_);
  httplib::Headers headers;
  if (!key.empty()) headers.emplace("Authorization", "ApiKey " + key);

  httplib::Client client(base.origin());
  client.set_connection_timeout(timeouts_.connect);
  client.set_read_timeout(timeouts_.read);
  client.set_write_timeout(timeouts_.write);
  client.set_follow_location(false);
  if (base.scheme == "https") client.enable_server_certificate_verification(true);

  // The conditional evaluates json_body for POST only, so the key passed to a DELETE is never
  // serialised as a body.
  const httplib::Result result =
      verb == "DELETE" ? client.Delete(path, headers)
                       : client.Post(path, headers, json_body(verb, argument), "application/json");
  // A false result means that no response arrived at all; result-> may be used only after this
  // test.
  if (!result) {
    throw ConnectorError(verb + " " + target_text + " failed: " + failure_of(result.error()));
  }
  if (result->status >= 400) {
    throw ConnectorError(verb + " " + target_text + " failed with HTTP status " +
                         std::to_string(result->status));
  }
  return answer_of(result->body);
}

}  // namespace integrations::embedded_host
