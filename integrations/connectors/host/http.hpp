// The web framework's side of a call: the incoming HTTP request, the REST answer and the HTTP
// status constants.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <optional>

namespace integrations::connectors::host {

// The incoming request as the module reads it: its META entries (REQUEST_URI among them).
struct HttpRequest {
  Value META = Value::object();
};

namespace status {
inline constexpr int HTTP_200_OK = 200;
inline constexpr int HTTP_201_CREATED = 201;
inline constexpr int HTTP_204_NO_CONTENT = 204;
inline constexpr int HTTP_400_BAD_REQUEST = 400;
inline constexpr int HTTP_404_NOT_FOUND = 404;
}  // namespace status

// A REST answer. Built without a status it answers HTTP 200; "no body" differs from an empty map.
struct Response {
  std::optional<Value> body;
  int status = status::HTTP_200_OK;

  Response() = default;
  explicit Response(Value body_value, int status_code = status::HTTP_200_OK)
      : body(std::move(body_value)), status(status_code) {}
  static Response without_body(int status_code) {
    Response answer;
    answer.status = status_code;
    return answer;
  }
};

}  // namespace integrations::connectors::host
