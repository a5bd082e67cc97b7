// The benchmark's worlds. A StoreTemplate is a database file filled once per store size; each
// World copies it into a store of one kind (in memory, or a write-ahead-logged file) behind a
// whole embedded host with the module loaded, and into a second database of the same kind for
// the SQL baseline, so that both start from the same rows. A world is the node of the filled
// agent, whose records are its own; or a master, to which that agent is a remote one; or such a
// master joined by a node network to the agent's node, its peer, for the round trip between them.
#pragma once

#include "bench/raw_sqlite.hpp"
#include "bench/sql_baseline.hpp"
#include "bench/store_population.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/embedded_host/embedded_host.hpp"
#include "integrations/embedded_node/embedded_node.hpp"
#include "integrations/embedded_node/node_network.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

// In memory; in a write-ahead-logged file as the store sets it up (synchronous FULL: a commit
// waits for its log to reach the disk); or in such a file with the store's writer and the
// replay's connection set to synchronous NORMAL by the benchmark, to show what FULL costs.
enum class StoreKind { memory, file, file_normal };

const char* store_kind_name(StoreKind kind);
// Whether the kind's stores are files.
bool on_file(StoreKind kind);

// Whose node a world is: the filled agent's own (local operations), the master of that agent
// (remote operations and the acknowledgement handlers), or that master with the agent's node
// beside it (round trips).
enum class WorldRole { agent, master, round_trip };

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The host settings every world shares: a random password key (one cluster's nodes share it), no
// log output. The agent's node and the master are told apart by SELF_ID.
struct HostSettings {
  std::string password_key;
  std::string agent_id = "bench-agent";    // the agent all filled records are on
  std::string master_id = "bench-master";  // the master's own SELF_ID
};

class StoreTemplate {
 public:
  StoreTemplate(const ScratchFolder& folder, const HostSettings& settings,
                std::int64_t configurations);
  ~StoreTemplate();
  StoreTemplate(const StoreTemplate&) = delete;
  StoreTemplate& operator=(const StoreTemplate&) = delete;
  const std::filesystem::path& path() const { return path_; }
  const FilledStore& filled() const { return filled_; }
  const std::string& encrypted_password() const { return encrypted_password_; }
  std::int64_t configurations() const { return configurations_; }

 private:
  std::filesystem::path path_;
  std::int64_t configurations_;
  std::string encrypted_password_;
  FilledStore filled_;
};

// What every restore must bring back, in a store or in its replay's database: the rows of the
// configurations and connectors tables and the target connector's count.
struct StoreTally {
  std::int64_t configurations = 0;
  std::int64_t connectors = 0;
  std::int64_t target_count = 0;
  bool operator==(const StoreTally&) const = default;
};

class World {
 public:
  World(StoreKind kind, WorldRole role, const StoreTemplate& store, const ScratchFolder& folder,
        const HostSettings& settings);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  StoreKind kind() const { return kind_; }
  WorldRole role() const { return role_; }
  std::int64_t configurations() const { return configurations_; }
  const FilledStore& filled() const { return filled_; }
  const std::string& encrypted_password() const { return encrypted_password_; }

  integrations::embedded_host::EmbeddedHost& host() { return node_->platform(); }
  integrations::embedded_node::EmbeddedNode& node() { return *node_; }
  // The local operations class, as dispatch gives it for this node's own agent.
  integrations::connectors::SelfOperations operations() const {
    return integrations::connectors::SelfOperations(node_->module());
  }
  // The remote operations class, as dispatch gives it on a master for the filled agent.
  integrations::connectors::RemoteOperations remote_operations() const {
    return integrations::connectors::RemoteOperations(node_->module());
  }

  // Of a round-trip world: the agent's node, and the network that joins the two.
  World& peer() { return *peer_; }
  integrations::embedded_node::NodeNetwork& network() { return *network_; }
  // The store's writer, the first connection it opens, which fills and checks it.
  sqlite3* store_connection() const { return store_connections_.front(); }
  // Every connection the store opened, the writer first, for tracing what it runs.
  const std::vector<sqlite3*>& store_connections() const { return store_connections_; }

  sqlite3* baseline_connection() const { return baseline_->handle(); }
  StoreSqlReplay& replay() { return *replay_; }
  const ReplayTarget& replay_target() const { return replay_target_; }

  // Raises, saying what differs, when the store or the replay's database (a peer's too) no longer
  // holds what it held when the world was built: a restore left rows behind or a count off.
  void check_restored() const;

 private:
  // Checks that the file store's writer commits with synchronous FULL, its own setting; sets it
  // to NORMAL for StoreKind::file_normal; gives the replay's connection the same.
  void set_durability(StoreKind kind);

  StoreKind kind_;
  WorldRole role_;
  std::int64_t configurations_;
  FilledStore filled_;
  std::string encrypted_password_;
  std::unique_ptr<integrations::embedded_node::EmbeddedNode> node_;
  std::vector<sqlite3*> store_connections_;
  std::unique_ptr<RawDatabase> baseline_;
  std::unique_ptr<StoreSqlReplay> replay_;
  ReplayTarget replay_target_;
  StoreTally store_tally_;
  StoreTally baseline_tally_;
  std::vector<std::filesystem::path> files_;  // removed with the world
  std::unique_ptr<World> peer_;
  std::unique_ptr<integrations::embedded_node::NodeNetwork> network_;
};

}  // namespace bench
