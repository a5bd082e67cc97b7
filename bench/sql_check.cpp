// Running an operation and its replay once each under a trace, and comparing what ran.
#include "bench/sql_check.hpp"

#include "bench/sql_capture.hpp"

#include <regex>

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

std::vector<std::string> traced_run(Exercise& exercise, sqlite3* connection) {
  exercise.prepare(1);
  std::vector<std::string> statements;
  {
    SqlCapture capture(connection);
    exercise.run(0);
    for (const auto& statement : capture.statements()) {
      statements.push_back(normalised(statement.expanded));
    }
  }
  exercise.restore();
  return statements;
}

}  // namespace

SqlCheck check_sql(World& world, const MeasuredOperation& operation) {
  SqlCheck check;
  auto store = operation.exercise(Side::store, world);
  check.store = traced_run(*store, world.store_connection());
  auto replay = operation.exercise(Side::sql, world);
  check.baseline = traced_run(*replay, world.baseline_connection());
  check.same = check.store == check.baseline;
  return check;
}

}  // namespace bench
