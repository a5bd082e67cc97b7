// The record store's current layout: its tables, their constraints and indexes. Opening a store
// file brings it to this layout (sqlite_layout.hpp); the tables and indexes are created here.
#pragma once

#include "integrations/connectors/host/records.hpp"
#include "integrations/embedded_host/sqlite_database.hpp"

#include <string_view>

namespace integrations::embedded_host {

// The table constraints of a record type's table (fixed SQL text, each line starting with ",").
template <typename Record>
struct TableConstraints {
  static constexpr std::string_view kText = {};
};
// A configuration belongs to its connector: one of a connector that is not stored is refused, and
// deleting the connector, by either delete path, takes its configurations along.
template <>
struct TableConstraints<connectors::host::Configuration> {
  static constexpr std::string_view kText =
      ",\n  FOREIGN KEY (connector_id) REFERENCES connectors (id) ON DELETE CASCADE";
};

// Calls visit.template operator()<Record>() for every record type the store holds, referred-to
// tables first.
template <typename Visit>
void for_each_stored_record(Visit&& visit) {
  namespace host = connectors::host;
  visit.template operator()<host::Agent>();
  visit.template operator()<host::Connector>();
  visit.template operator()<host::Configuration>();
  visit.template operator()<host::Operation>();
  visit.template operator()<host::ExecuteAction>();
}

// Creates, in the current layout, whichever of the store's tables the database lacks.
void create_missing_tables(SqliteDatabase& database);
// Creates whichever of the current layout's indexes the database lacks.
void create_missing_indexes(SqliteDatabase& database);

}  // namespace integrations::embedded_host
