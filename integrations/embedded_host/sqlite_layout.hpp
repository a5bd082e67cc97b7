// Opening a store file in the current layout. The file's layout version is kept in its header
// (SQLite's user_version): a fresh file is laid out and given the current version, a file of an
// older version is brought to the current layout in one transaction, and a file of a newer
// version, which this release cannot know how to read, is refused.
#pragma once

#include "integrations/embedded_host/sqlite_database.hpp"

#include <string>

namespace integrations::embedded_host {

// The layout version of the store files this release writes.
int current_layout_version();

// Brings the database to the current layout, then enforces its foreign keys on the connection.
// `path` names the file in refusals. Raises host::DataLayerError, the file unchanged, when the
// file is of a newer or unknown version or its rows cannot take an upgrade.
void open_in_current_layout(SqliteDatabase& database, const std::string& path);

}  // namespace integrations::embedded_host
