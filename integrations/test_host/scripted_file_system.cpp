// Connector folders in memory.
#include "integrations/test_host/scripted_file_system.hpp"

#include <stdexcept>

namespace integrations::test_host {

namespace {

// Keeps folders and files as two separate collections of path strings, both guarded by one mutex.
// Paths are compared as plain text and are not normalised. Removal uses this test on both
// collections: below "/a/b" it takes "/a/b" and "/a/b/c" but not "/a/bc", because the character
// after the prefix must be a slash.
bool is_at_or_below(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

template <typename Container, typename Key>
void erase_below(Container& container, const std::string& folder, Key key) {
  for (auto entry = container.begin(); entry != container.end();) {
    // Erasing invalidates the iterator, so the loop goes on from the one erase() returns.
    entry = is_at_or_below(key(*entry), folder) ? container.erase(entry) : std::next(entry);
  }
}

}  // namespace

void ScriptedFileSystem::add_folder(const std::string& path) {
  std::lock_guard lock(mutex_);
  folders_.insert(path);
}

void ScriptedFileSystem::add_file(const std::string& path, std::string content) {
  std::lock_guard lock(mutex_);
  // Replaces a file already at this path. Parent folders are not added, so exists() does not
  // report them unless add_folder() did.
  files_[path] = std::move(content);
}

bool ScriptedFileSystem::exists(const std::string& path) {
  std::lock_guard lock(mutex_);
  return folders_.count(path) != 0 || files_.count(path) != 0;
}

void ScriptedFileSystem::remove_tree(const std::string& path) {
  std::lock_guard lock(mutex_);
  erase_below(folders_, path, [](const std::string& folder) { return folder; });
  erase_below(files_, path, [](const auto& file) { return file.first; });
}

std::string ScriptedFileSystem::read_text(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Folders are looked up first, so a path added both ways cannot be read.
  if (folders_.count(path) != 0)
    throw std::runtime_error("cannot read " + path + ": it is a folder");
  auto found = files_.find(path);
  if (found == files_.end()) throw std::runtime_error("cannot open " + path + " for reading");
  return found->second;
}

std::vector<std::string> ScriptedFileSystem::folders() const {
  std::lock_guard lock(mutex_);
  return {folders_.begin(), folders_.end()};
}

}  // namespace integrations::test_host
