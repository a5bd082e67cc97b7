// The embedded host's client of the platform's REST interface, on cpp-httplib.
//
// - The base address is the PLATFORM_BASE_URL setting ("http://127.0.0.1:8080", optionally with
//   a path prefix), read at each call; none or empty text is refused.
// - A target is a path or reference of the platform: a path is joined to the base address; a
//   full URL is accepted only when its scheme, host and port are the base address's (see
//   platform_address.hpp), so that the key never goes to another host. Redirects are not
//   followed, for the same reason.
// - "DELETE" authenticates with the third argument as key; "POST" sends the third argument as
//   its JSON body and authenticates with the APPLIANCE_PUBLIC_KEY setting. The key travels in
//   the request header `Authorization: ApiKey <key>` (no header for an empty key) and is never
//   logged nor put into an error text.
// - An HTTP status of 400 or more, or a transport failure, raises ConnectorError naming the
//   verb, the target and the status or failure. The answer is the parsed JSON body, the body
//   text when it is not JSON, or none when it is empty.
// Thread-safe: each call uses a connection of its own.
#pragma once

#include "integrations/connectors/host/rest_client.hpp"
#include "integrations/connectors/host/settings.hpp"

#include <chrono>

namespace integrations::embedded_host {

struct HttpTimeouts {
  std::chrono::seconds connect{10};
  std::chrono::seconds read{60};
  std::chrono::seconds write{60};
};

class HttpRestClient final : public connectors::host::RestClient {
 public:
  explicit HttpRestClient(const connectors::host::Settings& settings, HttpTimeouts timeouts = {});

  connectors::host::Value make_request(const connectors::host::Value& target,
                                       const std::string& verb,
                                       const connectors::host::Value& argument) override;

 private:
  const connectors::host::Settings& settings_;
  HttpTimeouts timeouts_;
};

}  // namespace integrations::embedded_host
