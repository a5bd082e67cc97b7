// The record store's layouts, one step per layout version: what the version changed, and the work
// that brings a store file of the version before it up to it. Every upgrade also creates the
// tables and indexes the file lacks and adds the columns it lacks with their field's default
// (sqlite_layout.cpp), so a step is needed only for what that cannot do: a constraint that takes
// a rebuilt table, a dropped index or column, rows that must change.
#pragma once

#include "integrations/embedded_host/sqlite_database.hpp"

#include <span>
#include <string_view>

namespace integrations::embedded_host {

struct LayoutStep {
  int version;  // the layout the step brings a file to
  std::string_view change;
  // Run inside the upgrade's transaction with foreign keys off; raises host::DataLayerError with
  // the reason when the file's rows cannot take the change. None when the common work suffices.
  void (*apply)(SqliteDatabase& database);
};

// Every layout, oldest first, numbered from 1 without gaps; the last is the current layout.
std::span<const LayoutStep> layout_steps();

// The layout of a store file written before layout versions were kept (user_version 0) that
// holds store tables, told from what it holds.
int unversioned_layout(SqliteDatabase& database);

}  // namespace integrations::embedded_host
