// Running an operation and its replay once each under a trace, and comparing what ran.
#include "bench/sql_check.hpp"

#include "bench/raw_sqlite.hpp"
#include "bench/sql_capture.hpp"

#include <regex>
#include <utility>

namespace bench {

namespace {

// The statement with its generated identifiers and sealed passwords reduced to their form.
std::string normalised(const std::string& statement) {
  static const std::regex uuid(
      "'[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}'");
  static const std::regex sealed("enc:v1:[A-Za-z0-9+/]+=*");
  return std::regex_replace(std::regex_replace(statement, uuid, "'<uuid>'"), sealed,
                            "enc:v1:<sealed>");
}

std::vector<CapturedStatement> traced_run(Exercise& exercise, sqlite3* connection) {
  exercise.prepare(1);
  std::vector<CapturedStatement> statements;
  {
    SqlCapture capture(connection);
    exercise.run(0);
    statements = capture.statements();
  }
  exercise.restore();
  return statements;
}

std::vector<std::string> normalised(const std::vector<CapturedStatement>& statements) {
  std::vector<std::string> texts;
  for (const auto& statement : statements) texts.push_back(normalised(statement.expanded));
  return texts;
}

// The plan steps of `sql` that scan a table, planned on `connection` with unbound parameters.
std::vector<std::string> table_scans(sqlite3* connection, const std::string& sql) {
  RawStatement plan(connection, "EXPLAIN QUERY PLAN " + sql);
  std::vector<std::string> scans;
  while (plan.step()) {
    const std::string step(plan.column_text(3));
    if (step.rfind("SCAN ", 0) == 0) scans.push_back(step + " in: " + sql);
  }
  return scans;
}

}  // namespace

SqlCheck check_sql(World& world, const MeasuredOperation& operation) {
  SqlCheck check;
  auto store = operation.exercise(Side::store, world);
  const auto store_statements = traced_run(*store, world.store_connection());
  auto replay = operation.exercise(Side::sql, world);
  check.store = normalised(store_statements);
  check.baseline = normalised(traced_run(*replay, world.baseline_connection()));
  check.same = check.store == check.baseline;
  for (const auto& statement : store_statements) {
    for (auto& scan : table_scans(world.baseline_connection(), statement.sql)) {
      check.scans.push_back(std::move(scan));
    }
  }
  return check;
}

}  // namespace bench
