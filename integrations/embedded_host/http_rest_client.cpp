// Sending DELETE and POST requests to the platform's REST address, with the key kept to it.
#include "integrations/embedded_host/http_rest_client.hpp"

#include "integrations/connectors/host/errors.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace integrations::embedded_host {

namespace host = connectors::host;
using host::ConnectorError;
using host::Value;

namespace {

constexpr const char* kNotConfigured =
    "the platform's REST address is not configured (setting PLATFORM_BASE_URL)";

struct Address {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 literal keeps its brackets
  int port = 0;
  std::string path;  // everything after the authority, possibly empty
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "scheme://" at the start: the target names a host of its own.
bool is_full_url(const std::string& text) {
  const auto colon = text.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(
      text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
      [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

std::optional<int> port_of(const std::string& digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  const int port = std::stoi(digits);
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// Only http and https; credentials in the authority are refused, since "host@other" would make
// the two addresses compare by text that is not the host connected to.
std::optional<Address> parse_address(const std::string& text) {
  if (!is_full_url(text)) return std::nullopt;
  const auto separator = text.find("://");
  Address address;
  address.scheme = lower(text.substr(0, separator));
  int default_port = 0;
  if (address.scheme == "http") {
    default_port = 80;
  } else if (address.scheme == "https") {
    default_port = 443;
  } else {
    return std::nullopt;
  }
  const auto authority_start = separator + 3;
  const auto authority_end = text.find_first_of("/?#", authority_start);
  const std::string authority = text.substr(authority_start, authority_end == std::string::npos
                                                                 ? std::string::npos
                                                                 : authority_end - authority_start);
  address.path = authority_end == std::string::npos ? "" : text.substr(authority_end);
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;

  std::string port_text;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    address.host = authority.substr(0, close + 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
  } else {
    const auto colon = authority.find(':');
    address.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return std::nullopt;
    }
  }
  if (address.host.empty() || address.host == "[]") return std::nullopt;
  address.host = lower(address.host);
  if (port_text.empty()) {
    address.port = default_port;
  } else {
    const auto port = port_of(port_text);
    if (!port) return std::nullopt;
    address.port = *port;
  }
  return address;
}

Address base_address(const host::Settings& settings) {
  Value base;
  try {
    base = settings.get("PLATFORM_BASE_URL");
  } catch (const host::MissingNameError&) {
    throw ConnectorError(kNotConfigured);
  }
  if (base.is_null() || (base.is_string() && base.get_ref<const std::string&>().empty())) {
    throw ConnectorError(kNotConfigured);
  }
  if (!base.is_string()) {
    throw ConnectorError("the platform's REST address (setting PLATFORM_BASE_URL) is not text");
  }
  auto address = parse_address(base.get<std::string>());
  if (!address) {
    throw ConnectorError(
        "the platform's REST address (setting PLATFORM_BASE_URL) is not an http or https "
        "address of a host, with an optional port and path");
  }
  return *address;
}

// The path to request on the base address's host.
std::string request_path(const Address& base, const std::string& verb, const std::string& target) {
  if (is_full_url(target)) {
    const auto address = parse_address(target);
    if (!address || address->scheme != base.scheme || address->host != base.host ||
        address->port != base.port) {
      throw ConnectorError("refused to send " + verb + " " + target +
                           ": it is not on the platform's REST address");
    }
    return address->path.empty() ? "/" : address->path;
  }
  std::string prefix = base.path;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix + (target.front() == '/' ? target : "/" + target);
}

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

std::string json_body(const std::string& verb, const Value& body) {
  try {
    return body.dump();
  } catch (const nlohmann::json::exception&) {
    throw ConnectorError("the body of the " + verb + " request cannot be written as JSON text");
  }
}

Value answer_of(const std::string& body) {
  if (body.empty()) return nullptr;
  Value parsed = Value::parse(body, nullptr, false);
  if (parsed.is_discarded()) return body;
  return parsed;
}

}  // namespace

HttpRestClient::HttpRestClient(const host::Settings& settings, HttpTimeouts timeouts)
    : settings_(settings), timeouts_(timeouts) {}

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
  const Address base = base_address(settings_);
  const std::string path = request_path(base, verb, target_text);

  const std::string key = verb == "DELETE" ? key_text(argument) : appliance_key(settings_);
  httplib::Headers headers;
  if (!key.empty()) headers.emplace("Authorization", "ApiKey " + key);

  httplib::Client client(base.scheme + "://" + base.host + ":" + std::to_string(base.port));
  client.set_connection_timeout(timeouts_.connect);
  client.set_read_timeout(timeouts_.read);
  client.set_write_timeout(timeouts_.write);
  client.set_follow_location(false);
  if (base.scheme == "https") client.enable_server_certificate_verification(true);

  const httplib::Result result =
      verb == "DELETE" ? client.Delete(path, headers)
                       : client.Post(path, headers, json_body(verb, argument), "application/json");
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
