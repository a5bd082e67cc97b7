// Existence tests, folder removal and whole-file reads on std::filesystem.
#include "integrations/embedded_host/local_file_system.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace integrations::embedded_host {

namespace fs = std::filesystem;

bool LocalFileSystem::exists(const std::string& path) { return fs::exists(fs::path(path)); }

void LocalFileSystem::remove_tree(const std::string& path) { fs::remove_all(fs::path(path)); }

std::string LocalFileSystem::read_text(const std::string& path) {
  // A folder opens like a file on Linux and then reads as empty; say what is wrong instead.
  if (fs::is_directory(fs::path(path))) {
    throw std::runtime_error("cannot read " + path + ": it is a folder");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path + " for reading");
  std::string text;
  std::array<char, 65536> chunk{};
  while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0) {
    text.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
  }
  if (file.bad()) throw std::runtime_error("cannot read " + path);
  return text;
}

}  // namespace integrations::embedded_host
