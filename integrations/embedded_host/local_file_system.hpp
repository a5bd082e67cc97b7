// The embedded host's file system for connector folders, on std::filesystem.
#pragma once

#include "integrations/connectors/host/file_system.hpp"

namespace integrations::embedded_host {

class LocalFileSystem final : public connectors::host::FileSystem {
 public:
  // True for any existing entry, a folder or a file; a path that cannot be examined raises.
  bool exists(const std::string& path) override;
  // A symbolic link is removed itself; what it points to is left alone.
  void remove_tree(const std::string& path) override;
  std::string read_text(const std::string& path) override;
};

}  // namespace integrations::embedded_host
