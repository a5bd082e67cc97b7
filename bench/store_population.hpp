// Filling a record store with many configurations fast: one transaction of prepared inserts,
// straight into the store's SQLite database, on the store's own schema. The configurations are
// spread over connectors of kConfigurationsPerConnector each, all on this node's agent, so the
// connector an operation works on has as many configurations at every store size.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace bench {

inline constexpr std::int64_t kConfigurationsPerConnector = 50;
inline constexpr const char* kFilledVersion = "1.0.0";

// The fields every filled connector shares, and which its configurations need.
struct StoreShape {
  std::int64_t configurations = 0;
  std::string agent_id;       // the agent of every connector and configuration
  std::string config_schema;  // JSON text
  // A password value in the stored form, decryptable with the host's key; every configuration
  // carries it, so that reading and decrypting them all costs what it costs in use.
  std::string encrypted_password;
};

// Where the filled records lie; the keys are those of a store that was empty before the fill.
struct FilledStore {
  std::int64_t connectors = 0;
  std::int64_t agent_key = 0;
  // The connector the benchmarks work on, away from both ends of the tables.
  std::int64_t target_connector = 0;
  // Its name (its version is kFilledVersion): how a master names it to its agent.
  std::string target_connector_name;
  // The first configuration of the target connector: its default one.
  std::int64_t target_configuration = 0;
};

// The schema the benchmarks fill connectors with: a host, a port and a password field.
std::string benchmark_config_schema();

// The configuration mapping (JSON text) of the filled configuration `index`.
std::string filled_config(std::int64_t index, const std::string& encrypted_password);

// A random-looking but reproducible version-4 UUID text for `index`, like the ones the store
// holds in use.
std::string reproducible_uuid(std::int64_t index);

// Fills `database`, which holds the store's empty schema (the agent of the shape may be there
// already), with the shape's connectors and configurations in one transaction.
FilledStore fill_store(sqlite3* database, const StoreShape& shape);

}  // namespace bench
