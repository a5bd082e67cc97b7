// The layout check on opening, and the upgrade of an older store file: every step past the
// file's version, then the work common to every upgrade (missing tables, columns and indexes),
// a check that every reference holds, and the new version, all in one transaction.
#include "integrations/embedded_host/sqlite_layout.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/sqlite_layout_steps.hpp"
#include "integrations/embedded_host/sqlite_schema.hpp"
#include "integrations/embedded_host/sqlite_table_edits.hpp"

#include <optional>
#include <string_view>

namespace integrations::embedded_host {

namespace {

namespace host = connectors::host;

int stored_version(SqliteDatabase& database) {
  auto version = database.statement("PRAGMA user_version");
  version->step();
  return static_cast<int>(version->column_int(0));
}

void refuse_unknown_version(int version, const std::string& path) {
  const int current = current_layout_version();
  if (version >= 0 && version <= current) return;
  throw host::DataLayerError("the record store '" + path + "' has layout version " +
                             std::to_string(version) + ", which this release cannot read: it " +
                             "reads layout versions up to " + std::to_string(current) +
                             "; open it with the release that wrote it");
}

bool holds_store_tables(SqliteDatabase& database) {
  bool found = false;
  for_each_stored_record([&]<typename Record>() {
    found = found || !table_columns(database, RecordRows<Record>::kTable).empty();
  });
  return found;
}

// Every row that refers to a row that is not stored stops the upgrade.
void refuse_broken_references(SqliteDatabase& database) {
  auto broken = database.statement("PRAGMA foreign_key_check");
  if (!broken->step()) return;
  throw host::DataLayerError("a row of " + broken->column_text(0) + " (key " +
                             broken->column_text(1) + ") refers to a row of " +
                             broken->column_text(2) + " that is not stored");
}

// From `from` (the current version for a fresh file) to the current layout.
void bring_to_current_layout(SqliteDatabase& database, int from) {
  create_missing_tables(database);
  for (const auto& step : layout_steps()) {
    if (step.version > from && step.apply != nullptr) step.apply(database);
  }
  for_each_stored_record([&]<typename Record>() { add_missing_columns<Record>(database); });
  create_missing_indexes(database);
  refuse_broken_references(database);
  database.execute_script(
      ("PRAGMA user_version = " + std::to_string(current_layout_version()) + ";").c_str());
}

// Best effort: SQLite may have ended the transaction itself, and the reason to report is the
// failure that led here.
void roll_back(SqliteDatabase& database) noexcept {
  try {
    database.execute_script("ROLLBACK;");
  } catch (...) {
  }
}

void upgrade(SqliteDatabase& database, const std::string& path) {
  // IMMEDIATE: a second process opening the same file waits, then finds it upgraded.
  database.execute_script("BEGIN IMMEDIATE;");
  std::optional<int> older;  // the version of a file that holds records, once known
  try {
    const int stored = stored_version(database);
    refuse_unknown_version(stored, path);
    if (stored != current_layout_version()) {
      if (stored != 0) {
        older = stored;
      } else if (holds_store_tables(database)) {
        older = unversioned_layout(database);
      }
      bring_to_current_layout(database, older.value_or(current_layout_version()));
    }
    database.execute_script("COMMIT;");
  } catch (const host::DataLayerError& error) {
    roll_back(database);
    if (!older) throw;
    // An unversioned file of the current layout only lacks its version.
    const std::string target =
        *older == current_layout_version()
            ? ""
            : " to layout version " + std::to_string(current_layout_version());
    throw host::DataLayerError("cannot bring the record store '" + path + "' of layout version " +
                               std::to_string(*older) + target + " into use: " + error.what());
  } catch (...) {
    roll_back(database);
    throw;
  }
}

}  // namespace

int current_layout_version() { return layout_steps().back().version; }

void open_in_current_layout(SqliteDatabase& database, const std::string& path) {
  // A table is rebuilt with the references unenforced; the upgrade checks them all before it
  // commits. The setting changes nothing inside a transaction, so it is made around it.
  database.execute_script("PRAGMA foreign_keys = OFF;");
  const int version = stored_version(database);
  refuse_unknown_version(version, path);
  if (version != current_layout_version()) upgrade(database, path);
  database.execute_script("PRAGMA foreign_keys = ON;");
}

}  // namespace integrations::embedded_host
