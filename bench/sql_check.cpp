// Running an operation and its replay once each under a trace, and comparing what ran.
#include "bench/sql_check.hpp"

#include "bench/raw_sqlite.hpp"
#include "bench/sql_capture.hpp"

#include <memory>
#include <regex>
#include <string>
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

// One traced node: its store's connections, what ran on them, and the name its statements are
// shown under.
struct Traced {
  std::vector<sqlite3*> connections;
  std::string node;  // empty for the world's own
  std::vector<CapturedStatement> statements;
};

// Runs the exercise once with every connection of `traced` under a trace; returns how many
// connections were opened meanwhile, whose statements no trace saw.
std::size_t traced_run(Exercise& exercise, std::vector<Traced>& traced) {
  exercise.prepare(1);
  std::size_t untraced = 0;
  {
    std::vector<std::unique_ptr<SqlCapture>> captures;
    for (const auto& each : traced)
      captures.push_back(std::make_unique<SqlCapture>(each.connections));
    untraced = connections_opened_by([&] { exercise.run(0); }).size();
    for (std::size_t i = 0; i < traced.size(); ++i)
      traced[i].statements = captures[i]->statements();
  }
  exercise.restore();
  return untraced;
}

// Each node's statements in turn, a peer's marked with its node's name.
std::vector<std::string> normalised(const std::vector<Traced>& traced) {
  std::vector<std::string> texts;
  for (const auto& each : traced) {
    for (const auto& statement : each.statements) {
      texts.push_back((each.node.empty() ? "" : each.node + ": ") + normalised(statement.expanded));
    }
  }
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
  // A round trip runs on the agent's node too; its statements are compared as well.
  const bool with_peer = world.role() == WorldRole::round_trip;
  std::vector<Traced> store{{world.store_connections(), "", {}}};
  std::vector<Traced> baseline{{{world.baseline_connection()}, "", {}}};
  if (with_peer) {
    store.push_back({world.peer().store_connections(), "agent", {}});
    baseline.push_back({{world.peer().baseline_connection()}, "agent", {}});
  }
  SqlCheck check;
  auto store_side = operation.exercise(Side::store, world);
  const std::size_t untraced = traced_run(*store_side, store);
  auto replay = operation.exercise(Side::sql, world);
  static_cast<void>(traced_run(*replay, baseline));  // the replay opens nothing
  check.store = normalised(store);
  check.baseline = normalised(baseline);
  // What ran on a connection opened during the operation is unknown, so it cannot be the same.
  if (untraced > 0) {
    std::string note = "(";
    note.append(std::to_string(untraced)).append(" connection(s) opened during it, not traced)");
    check.store.push_back(std::move(note));
  }
  check.same = check.store == check.baseline;
  for (std::size_t i = 0; i < store.size(); ++i) {
    for (const auto& statement : store[i].statements) {
      for (auto& scan : table_scans(baseline[i].connections.front(), statement.sql)) {
        check.scans.push_back(std::move(scan));
      }
    }
  }
  return check;
}

}  // namespace bench
