// The record store's layouts and the steps between them.
//
// Layout 1: the tables and indexes as first laid down. A configuration's connector was not
// enforced; some files also hold the trigger connector_deletion_takes_its_configurations.
// Layout 2: a configuration's connector is a foreign key whose deletion cascades. Files of this
// layout were first written without a version; they are the ones whose configurations table has
// that foreign key.
// Layout 3: a configuration records whether the master counted it in its connector's
// config_count (the column "counted").
// Layout 4: the index on a configuration's config_id alone is gone; the one on (config_id,
// agent_id) starts with that column and serves the same look-ups.
#include "integrations/embedded_host/sqlite_layout_steps.hpp"

#include "integrations/connectors/host/errors.hpp"
#include "integrations/embedded_host/sqlite_table_edits.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace integrations::embedded_host {

namespace {

namespace host = connectors::host;

// At most this many offending configurations are named in a refusal.
constexpr int kNamedOffenders = 5;

// Configurations whose connector is not stored cannot take the foreign key; they are the
// operator's to delete or repair, so the upgrade names them and stops.
void refuse_configurations_without_connector(SqliteDatabase& database) {
  auto offenders = database.statement(
      "SELECT config_id, connector_id, count(*) OVER () FROM configurations "
      "WHERE connector_id IS NOT NULL AND connector_id NOT IN (SELECT id FROM connectors) "
      "ORDER BY pk");
  std::string named;
  std::int64_t total = 0;
  int listed = 0;
  while (offenders->step()) {
    total = offenders->column_int(2);
    if (listed == kNamedOffenders) continue;
    ++listed;
    if (!named.empty()) named += ", ";
    // Appended piece by piece: GCC 12's release build takes a chain of + here for an overlapping
    // copy.
    named.append("'")
        .append(offenders->column_text(0))
        .append("' (connector ")
        .append(offenders->column_text(1))
        .append(")");
  }
  if (total == 0) return;
  std::string refusal = std::to_string(total);
  refusal.append(" configuration(s) name a connector that is not stored: ")
      .append(named)
      .append(total > kNamedOffenders ? ", ..." : "")
      .append("; delete these configurations or store their connectors, then open the store again");
  throw host::DataLayerError(refusal);
}

void enforce_configuration_owner(SqliteDatabase& database) {
  // Its work is the foreign key's now, and it names the table being rebuilt.
  database.execute_script("DROP TRIGGER IF EXISTS connector_deletion_takes_its_configurations;");
  refuse_configurations_without_connector(database);
  rebuild_table<host::Configuration>(database);
}

// Before this layout the master counted a copy when the agent reported its create finished. A
// copy still waiting for that report is the one a create has just published to the agent (only
// the create writes that message), so it was not counted; every other copy is taken as counted.
void record_counted_copies(SqliteDatabase& database) {
  add_missing_columns<host::Configuration>(database);
  database.execute_script(
      "UPDATE configurations SET counted = 0 WHERE json_valid(remote_status) AND "
      "json_extract(remote_status, '$.message') LIKE 'Configuration has been published to agent "
      "%';");
}

// Every look-up by config_id alone finds its rows through the index that starts with config_id, so
// a second index on that column only costs each write and the file's space.
void drop_config_id_index(SqliteDatabase& database) {
  database.execute_script("DROP INDEX IF EXISTS configurations_by_config_id;");
}

// A change to what the store writes appends a step here; the last step's version is the version
// written into files, so appending it is the version's bump. A new field (appended to its
// record's field list), index or table needs no work of its own (none): the upgrade adds them,
// old rows taking the value a new record holds. A new constraint needs TableConstraints and a
// step that checks the rows and calls rebuild_table; a dropped index, a step that drops it; a
// unique index, a step that names the rows it would refuse before the index is laid down.
// The release before the change then joins the earlier layouts of the layout upgrade test.
constexpr std::array kLayoutSteps{
    LayoutStep{1, "the tables and indexes as first laid down", nullptr},
    LayoutStep{2, "a configuration's connector is a foreign key whose deletion cascades",
               enforce_configuration_owner},
    LayoutStep{3, "a configuration records whether the master counted it", record_counted_copies},
    LayoutStep{4, "no index on a configuration's config_id alone", drop_config_id_index},
};

constexpr bool numbered_from_one_without_gaps() {
  for (std::size_t index = 0; index < kLayoutSteps.size(); ++index) {
    if (kLayoutSteps[index].version != static_cast<int>(index) + 1) return false;
  }
  return true;
}
static_assert(numbered_from_one_without_gaps());

bool configurations_have_owner_key(SqliteDatabase& database) {
  auto keys = database.statement(
      "SELECT 1 FROM pragma_foreign_key_list('configurations') WHERE \"table\" = 'connectors' "
      "AND \"from\" = 'connector_id' AND on_delete = 'CASCADE'");
  return keys->step();
}

}  // namespace

std::span<const LayoutStep> layout_steps() { return kLayoutSteps; }

int unversioned_layout(SqliteDatabase& database) {
  return configurations_have_owner_key(database) ? 2 : 1;
}

}  // namespace integrations::embedded_host
