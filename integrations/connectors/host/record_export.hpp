// Whole-table reads, for hosts and tools that show or export a store. The module never reads a
// whole table, so this lies apart from the RecordStore it requires: a host may leave it out.
//
// Thread-safe, like the RecordStore. Records come back as copies, in ascending storage key.
#pragma once

#include "integrations/connectors/host/records.hpp"

#include <vector>

namespace integrations::connectors::host {

class RecordExport {
 public:
  virtual ~RecordExport() = default;

  virtual std::vector<Agent> all_agents() = 0;
  virtual std::vector<Connector> all_connectors() = 0;
  virtual std::vector<Configuration> all_configurations() = 0;
  virtual std::vector<Operation> all_operations() = 0;
  virtual std::vector<ExecuteAction> all_execute_actions() = 0;
};

}  // namespace integrations::connectors::host
