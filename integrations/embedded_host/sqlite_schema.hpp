// The record store's tables and indexes.
#pragma once

#include "integrations/embedded_host/sqlite_database.hpp"

namespace integrations::embedded_host {

// Creates whatever tables and indexes the database lacks; an existing store keeps its records.
void create_record_schema(SqliteDatabase& database);

}  // namespace integrations::embedded_host
