// The file system, as the module uses it for connector folders. Thread-safe; failures raise
// std::filesystem::filesystem_error or std::runtime_error with the path in the text.
#pragma once

#include <string>

namespace integrations::connectors::host {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool exists(const std::string& path) = 0;
  // Removes the folder and everything below it.
  virtual void remove_tree(const std::string& path) = 0;
  // The whole content of a text file; a missing or unreadable file raises.
  virtual std::string read_text(const std::string& path) = 0;
};

}  // namespace integrations::connectors::host
