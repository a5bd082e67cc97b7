// Building the benchmark's store templates and worlds.
#include "bench/bench_world.hpp"

#include "bench/sql_capture.hpp"
#include "integrations/embedded_host/file_settings.hpp"
#include "integrations/embedded_host/password_cipher.hpp"
#include "integrations/embedded_host/sqlite_store.hpp"

#include <spdlog/sinks/null_sink.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace embedded = integrations::embedded_host;
using integrations::connectors::host::Value;

namespace {

// The one password every filled and every measured configuration carries, in clear text.
constexpr const char* kPassword = "bench-secret";

// Every role but agent runs under the master's id, so the node a round-trip world opens itself is
// the master. All nodes share one password key, the one the template's password is encrypted with.
Value host_settings(const HostSettings& settings, WorldRole role) {
  Value values = Value::object();
  values["SELF_ID"] = role == WorldRole::agent ? settings.agent_id : settings.master_id;
  values["PASSWORD_KEY"] = settings.password_key;
  values["LOG_LEVEL"] = "off";
  return values;
}

// Builds the node and finds its store's connections, all its host opens: the writer first.
std::unique_ptr<integrations::embedded_node::EmbeddedNode> open_node(
    const HostSettings& settings, WorldRole role, const std::string& database,
    std::vector<sqlite3*>& connections) {
  // Declared outside the lambda so the node outlives it, while its construction happens inside,
  // where the connections it opens are recorded.
  std::unique_ptr<integrations::embedded_node::EmbeddedNode> node;
  connections = connections_opened_by([&] {
    embedded::EmbeddedHostOptions options;
    options.settings = host_settings(settings, role);
    options.database = database;
    options.log_sink = std::make_shared<spdlog::sinks::null_sink_mt>();
    node = std::make_unique<integrations::embedded_node::EmbeddedNode>(std::move(options));
  });
  // The world fills, tallies and configures the store through these connections, so it cannot go
  // on without one.
  if (connections.empty()) {
    throw std::runtime_error("the embedded host opened no database connection");
  }
  return node;
}

// Counts taken when the world is built and again after a restore, to be compared. They are numbers
// of rows and the target's stored config_count, not the contents of rows.
StoreTally tally(sqlite3* connection, std::int64_t target_connector) {
  const auto number = [&](const char* sql, bool bound) {
    RawStatement query(connection, sql);
    if (bound) query.bind_int(1, target_connector);
    // COUNT(*) always gives a row, so this fires for the third query, when the target connector is
    // not in the table.
    if (!query.step()) throw std::runtime_error(std::string("no row from ") + sql);
    const std::int64_t value = query.column_int(0);
    // Ends the read once the value is taken; a statement left in mid-step would keep its read
    // transaction open on the connection.
    query.reset();
    return value;
  };
  StoreTally counted;
  counted.configurations = number("SELECT COUNT(*) FROM configurations", false);
  counted.connectors = number("SELECT COUNT(*) FROM connectors", false);
  counted.target_count = number("SELECT config_count FROM connectors WHERE id = ?", true);
  return counted;
}

// The setting belongs to the connection, not to the database file, so it has to be asked of each
// one. SQLite answers with a number: 1 is NORMAL, 2 is FULL.
std::int64_t synchronous_of(sqlite3* connection) {
  RawStatement query(connection, "PRAGMA synchronous");
  if (!query.step()) throw std::runtime_error("PRAGMA synchronous gave no row");
  const std::int64_t level = query.column_int(0);
  query.reset();
  return level;
}

std::string described(const StoreTally& tally) {
  return std::to_string(tally.configurations) + " configurations, " +
         std::to_string(tally.connectors) + " connectors, a count of " +
         std::to_string(tally.target_count) + " on the target";
}

}  // namespace

// These names are also what --stores accepts and the first part of a benchmark name, so they must
// hold neither a comma nor a slash.
const char* store_kind_name(StoreKind kind) {
  switch (kind) {
    case StoreKind::memory:
      return "memory";
    case StoreKind::file:
      return "file";
    case StoreKind::file_normal:
      return "file-normal";
  }
  return "";
}

bool on_file(StoreKind kind) { return kind != StoreKind::memory; }

// mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the pattern.
// It creates the folder under a name not yet taken, which keeps two runs at once apart.
ScratchFolder::ScratchFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "connector-bench-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  path_ = name.data();
}

// The overload with an error code is used because a destructor must not throw; a folder that
// cannot be removed is left behind.
ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

StoreTemplate::StoreTemplate(const ScratchFolder& folder, const HostSettings& settings,
                             std::int64_t configurations)
    : path_(folder.path() / ("template-" + std::to_string(configurations) + ".sqlite3")),
      configurations_(configurations) {
  const embedded::FileSettings key_settings(host_settings(settings, WorldRole::agent));
  // Encrypted with the same key the nodes are given, so they can decrypt the filled rows.
  encrypted_password_ = embedded::PasswordCipher::from_settings(key_settings).encrypt(kPassword);
  // The store lays out its own schema; the rows go in around it.
  { embedded::SqliteRecordStore schema_only(path_.string()); }
  // The braces above have closed the store before this connection opens: SQLite leaves write-ahead
  // logging only when no other connection has the file open.
  RawDatabase database(path_.string());
  // A template is thrown away after the run, so its fill need not survive a crash.
  database.execute("PRAGMA journal_mode = OFF");
  database.execute("PRAGMA synchronous = OFF");
  StoreShape shape;
  shape.configurations = configurations;
  shape.agent_id = settings.agent_id;
  shape.config_schema = benchmark_config_schema();
  shape.encrypted_password = encrypted_password_;
  // Keeps what the fill reports, among it the target connector, which every world built from this
  // template reads.
  filled_ = fill_store(database.handle(), shape);
  // Out of write-ahead logging, so the template's pages can be copied into in-memory databases,
  // which have no log beside them; stores opened on copies of the file turn it on again.
  database.execute("PRAGMA journal_mode = DELETE");
}

// Done here and not left to the scratch folder, so a large template's disk space is free before
// the next size is filled.
StoreTemplate::~StoreTemplate() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

// The order matters: files are copied before anything opens them, memory databases are filled
// after opening, and the tallies come after the role's changes, so they describe the state the
// benchmarks start from.
World::World(StoreKind kind, WorldRole role, const StoreTemplate& store,
             const ScratchFolder& folder, const HostSettings& settings)
    : kind_(kind),
      role_(role),
      configurations_(store.configurations()),
      filled_(store.filled()),
      encrypted_password_(store.encrypted_password()) {
  const std::string size = std::to_string(configurations_);
  std::string store_database = ":memory:";
  std::string baseline_database = ":memory:";
  if (on_file(kind)) {
    const char* const infix = role == WorldRole::agent    ? "-"
                              : role == WorldRole::master ? "-master-"
                                                          : "-round-trip-";
    // A file-normal agent world of 100 gets "store-normal-100.sqlite3", a file round trip
    // "store-round-trip-100.sqlite3". The role is in the name because a round trip and its agent
    // peer exist at once in one folder, and copy_file fails on a file already there.
    std::string stem = kind == StoreKind::file_normal ? "-normal" : "";
    stem.append(infix).append(size).append(".sqlite3");
    const auto store_path = folder.path() / ("store" + stem);
    const auto baseline_path = folder.path() / ("baseline" + stem);
    std::filesystem::copy_file(store.path(), store_path);
    std::filesystem::copy_file(store.path(), baseline_path);
    for (const auto& path : {store_path, baseline_path}) {
      // SQLite puts the -wal and -shm files beside the database. They are listed before they
      // exist; removing one that is missing is no error.
      for (const char* suffix : {"", "-wal", "-shm"}) files_.emplace_back(path.string() + suffix);
    }
    store_database = store_path.string();
    baseline_database = baseline_path.string();
  }
  node_ = open_node(settings, role, store_database, store_connections_);
  baseline_ = std::make_unique<RawDatabase>(baseline_database);
  if (kind == StoreKind::memory) {
    // An in-memory store can only be filled once it is open: copy the template's rows into it.
    RawDatabase source(store.path().string());
    // Store and baseline are both copied from the one template, so the operation and its replay
    // start from equal rows.
    copy_database(source.handle(), store_connection());
    copy_database(source.handle(), baseline_->handle());
  } else {
    baseline_->execute("PRAGMA journal_mode = WAL");  // as the store opens its file
    set_durability(kind);
  }
  if (role != WorldRole::agent) {
    // The same rows, seen from the master: the agent they are on is another node, and each
    // connector carries the state its finished install acknowledgement left.
    for (
        const char* statement :
        {"UPDATE agents SET is_local = 0",
         R"(UPDATE connectors SET remote_status = '{"status":"finished","message":"Connector installed"}')"}) {
      // Run on both databases, or the replay would work on other rows than the store. With no
      // WHERE clause, each statement changes every row of its table.
      execute_on(store_connection(), statement);
      baseline_->execute(statement);
    }
  }
  replay_ = std::make_unique<StoreSqlReplay>(baseline_->handle());
  replay_target_.connector = filled_.target_connector;
  // The agent's id in every role: the filled rows belong to the agent, also when the master works
  // on them.
  replay_target_.agent_id = settings.agent_id;
  store_tally_ = tally(store_connection(), filled_.target_connector);
  baseline_tally_ = tally(baseline_->handle(), filled_.target_connector);
  if (role == WorldRole::round_trip) {
    namespace node = integrations::embedded_node;
    // The peer is a whole world with its own store, baseline and tallies. It is built with the
    // agent role, so it makes no peer of its own.
    peer_ = std::make_unique<World>(kind, WorldRole::agent, store, folder, settings);
    network_ = std::make_unique<node::NodeNetwork>();
    network_->attach_node("master", node::NodeRole::master, *node_);
    network_->attach_node("agent", node::NodeRole::agent, peer_->node());
  }
}

// Called for file stores only. It makes sure the store and its replay pay the same price per
// commit; otherwise their ratio would compare disk syncs and not the work.
void World::set_durability(StoreKind kind) {
  constexpr std::int64_t kFull = 2;
  constexpr std::int64_t kNormal = 1;
  const std::int64_t own = synchronous_of(store_connection());
  // The store's durability is its own; the benchmark only checks it.
  if (own != kFull) {
    throw std::runtime_error("the store's writer reports synchronous = " + std::to_string(own) +
                             " where FULL (2) is its setting");
  }
  // For the plain file store this stays 2 and only the baseline is set; for file-normal both
  // connections are set to 1.
  std::int64_t wanted = kFull;
  if (kind == StoreKind::file_normal) {
    execute_on(store_connection(), "PRAGMA synchronous = NORMAL");
    wanted = kNormal;
  }
  baseline_->execute("PRAGMA synchronous = " + std::to_string(wanted));
  for (auto* connection : {store_connection(), baseline_->handle()}) {
    const std::int64_t now = synchronous_of(connection);
    if (now == wanted) continue;
    throw std::runtime_error("a connection reports synchronous = " + std::to_string(now) +
                             " where " + std::to_string(wanted) + " was set");
  }
}

// If one of 64 creates on a store of 100 were not undone, the count would be 101 and this throws.
// run_benchmark turns the exception into a failed run, and the summary then reports the whole
// program as failed.
void World::check_restored() const {
  const struct {
    const char* what;
    sqlite3* connection;
    const StoreTally& built;
  } sides[] = {{"store", store_connection(), store_tally_},
               {"replay's database", baseline_->handle(), baseline_tally_}};
  for (const auto& side : sides) {
    const StoreTally now = tally(side.connection, filled_.target_connector);
    if (now == side.built) continue;
    std::string message = "the ";
    message.append(side.what)
        .append(" holds ")
        .append(described(now))
        .append(" after its restore, where it held ")
        .append(described(side.built));
    throw std::runtime_error(message);
  }
  // A round trip writes to the agent's store as well, so that one has to be back at its own
  // tallies too.
  if (peer_) peer_->check_restored();
}

World::~World() {
  // The network before the nodes it joins; connections before their files, since a large store
  // is a large file.
  network_.reset();
  // The replay goes before baseline_, whose connection it was built on. The files come last,
  // through the error-code overload, so the destructor does not throw.
  peer_.reset();
  replay_.reset();
  node_.reset();
  baseline_.reset();
  std::error_code ignored;
  for (const auto& file : files_) std::filesystem::remove(file, ignored);
}

}  // namespace bench
