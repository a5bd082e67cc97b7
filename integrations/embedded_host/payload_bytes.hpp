// Bytes inside a bus payload: the bus carries JSON, so a binary value (an upgrade file's content)
// travels as its base64 text, standard alphabet with padding.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace integrations::embedded_host {

using connectors::host::Value;

std::string base64_text(const std::vector<std::uint8_t>& bytes);

// The bytes of a base64 text; a text that is not base64 raises std::invalid_argument.
std::vector<std::uint8_t> bytes_of_base64(const std::string& text);

// `payload` with every binary value, at any depth, replaced by its base64 text.
Value with_bytes_as_base64(Value payload);
// The same change in place, without moving the values that are no bytes.
void replace_bytes_with_base64(Value& payload);

}  // namespace integrations::embedded_host
