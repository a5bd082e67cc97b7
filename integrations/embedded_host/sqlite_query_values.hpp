// The conversion of query arguments and JSON-valued fields into values SQLite can bind. Every
// argument becomes a bound parameter; none of these results is ever put into SQL text.
#pragma once

#include "integrations/connectors/host/value.hpp"
#include "integrations/embedded_host/sqlite_statement.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace integrations::embedded_host {

// An id-valued argument: an integer, or text made of ASCII digits only. None gives nullopt, which
// matches no record (no record has an empty id). Anything else raises host::DataLayerError
// ("Field 'id' expected a number but got 'abc'.").
std::optional<std::int64_t> id_argument(const connectors::host::Value& value);

// A text-valued argument: text as it is, a number or truth value as its message text. None gives
// nullopt, which matches the records whose field is empty. A list or mapping raises
// host::DataLayerError naming `field`.
std::optional<std::string> text_argument(const connectors::host::Value& value,
                                         std::string_view field);

// The stored form of a JSON-valued field: its compact JSON text, or nullopt (SQL NULL) for none.
// A value that has no JSON text (text that is not UTF-8) raises host::DataLayerError naming
// `field`.
std::optional<std::string> json_column(const connectors::host::Value& value,
                                       std::string_view field);

// The value of a JSON-valued column: none for SQL NULL, else its parsed text.
connectors::host::Value read_json_column(const SqliteStatement& statement, int index);

// Binds a value as the scalar SQLite's json_extract yields for it: text, integer, real, NULL, and
// compact JSON text for a list or mapping.
void bind_json_scalar(SqliteStatement& statement, int index, const connectors::host::Value& value);

}  // namespace integrations::embedded_host
