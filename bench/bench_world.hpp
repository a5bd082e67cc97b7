// The benchmark's worlds. A StoreTemplate is a database file filled once per store size; each
// World copies it into a store of one kind (in memory, or a write-ahead-logged file) behind a
// whole embedded host with the module loaded, and into a second database of the same kind for
// the SQL baseline, so that both start from the same rows.
#pragma once

#include "bench/raw_sqlite.hpp"
#include "bench/sql_baseline.hpp"
#include "bench/store_population.hpp"
#include "integrations/connectors/module.hpp"
#include "integrations/embedded_host/embedded_host.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

enum class StoreKind { memory, file };

const char* store_kind_name(StoreKind kind);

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

// The host settings every world shares: a random password key, no log output.
struct HostSettings {
  std::string password_key;
  std::string agent_id = "self-agent";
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

class World {
 public:
  World(StoreKind kind, const StoreTemplate& store, const ScratchFolder& folder,
        const HostSettings& settings);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  StoreKind kind() const { return kind_; }
  std::int64_t configurations() const { return configurations_; }
  const FilledStore& filled() const { return filled_; }
  const std::string& encrypted_password() const { return encrypted_password_; }

  integrations::embedded_host::EmbeddedHost& host() { return *host_; }
  // The local operations class, as dispatch gives it for this node's own agent.
  integrations::connectors::SelfOperations operations() const {
    return integrations::connectors::SelfOperations(*module_);
  }
  // The store's own connection, for tracing what it runs.
  sqlite3* store_connection() const { return store_connection_; }

  sqlite3* baseline_connection() const { return baseline_->handle(); }
  StoreSqlReplay& replay() { return *replay_; }
  const ReplayTarget& replay_target() const { return replay_target_; }

 private:
  StoreKind kind_;
  std::int64_t configurations_;
  FilledStore filled_;
  std::string encrypted_password_;
  std::unique_ptr<integrations::embedded_host::EmbeddedHost> host_;
  sqlite3* store_connection_ = nullptr;
  std::unique_ptr<integrations::connectors::ConnectorsModule> module_;
  std::unique_ptr<RawDatabase> baseline_;
  std::unique_ptr<StoreSqlReplay> replay_;
  ReplayTarget replay_target_;
  std::vector<std::filesystem::path> files_;  // removed with the world
};

}  // namespace bench
