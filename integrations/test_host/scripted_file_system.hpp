// A stand-in for the node's file system: the connector folders a test or a scenario says are
// there, held in memory, so that nothing is read or removed on the machine that runs it. A path
// names a folder or a file; removing a folder removes every path below it. Thread-safe.
#pragma once

#include "integrations/connectors/host/file_system.hpp"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace integrations::test_host {

class ScriptedFileSystem final : public connectors::host::FileSystem {
 public:
  void add_folder(const std::string& path);
  void add_file(const std::string& path, std::string content);

  bool exists(const std::string& path) override;
  void remove_tree(const std::string& path) override;
  std::string read_text(const std::string& path) override;

  // The folders still there, in path order.
  std::vector<std::string> folders() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> folders_;
  std::map<std::string, std::string> files_;
};

}  // namespace integrations::test_host
