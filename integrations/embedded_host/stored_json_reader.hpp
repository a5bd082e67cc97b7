// Reading back the JSON texts the record store writes. The store writes every JSON-valued field
// with the JSON library's compact dump, and reading records is most of what a look-up costs; the
// library's general parser takes three times as long as needed for such text.
//
// read_stored_json reads the common form directly: objects, arrays, text without escapes and
// with ASCII characters only, whole numbers, true, false and null, with no white space, nested at
// most 64 deep. Any other text (escapes, other characters, fractions and exponents, white space,
// deeper nesting, text that is not JSON) goes to the JSON library's parser, so the result, the
// kinds of its numbers and the errors raised are always those of Value::parse.
#pragma once

#include "integrations/connectors/host/value.hpp"

#include <string_view>

namespace integrations::embedded_host {

connectors::host::Value read_stored_json(std::string_view text);

}  // namespace integrations::embedded_host
